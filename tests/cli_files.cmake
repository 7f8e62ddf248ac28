# Runs kestrune-cli on whole files, as a user would, and compares each melody
# file it writes with the expected bytes beside the source; the MML --dump
# makes of those bytes must compile to them again.
#   cmake -DCLI=... -DDATA=... -DWORK=... -P cli_files.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

foreach(piece sample kanji_title
              ties_across_pieces octave_jumps_across_five
              tempo_94 tempo_107 tempo_125 tempo_150 tempo_only_track
              title_halfwidth_kana title_kanji title_mixed title_only
              title_cp932_extensions)
  file(COPY "${DATA}/${piece}.mml" DESTINATION "${WORK}")
  execute_process(COMMAND "${CLI}" "${WORK}/${piece}.mml"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${piece}: exit ${status}\n${out}${err}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
                          "${WORK}/${piece}.qkt" "${DATA}/${piece}.qkt"
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${piece}: the melody file differs from ${DATA}/${piece}.qkt")
  endif()
  # The MML of the expected melody file compiles to it again.
  execute_process(COMMAND "${CLI}" --dump "${DATA}/${piece}.qkt" -o "${WORK}/${piece}.back.mml"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${piece}: --dump exit ${status}\n${out}${err}")
  endif()
  execute_process(COMMAND "${CLI}" "${WORK}/${piece}.back.mml"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
                          "${WORK}/${piece}.back.qkt" "${DATA}/${piece}.qkt"
                  RESULT_VARIABLE differs)
  if(NOT status EQUAL 0 OR differs)
    message(FATAL_ERROR "${piece}: its --dump does not compile to ${DATA}/${piece}.qkt\n${out}${err}")
  endif()
  message(STATUS "${piece}: ${out}")
endforeach()

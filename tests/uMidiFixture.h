// Small MIDI files for the window's import tests, made by our own writer.
#ifndef KESTRUNE_TESTS_UMIDIFIXTURE_H_
#define KESTRUNE_TESTS_UMIDIFIXTURE_H_

#include <string>
#include <vector>

/// A MIDI file at 125 quarter notes a minute: one track a voice, each note
/// of it a quarter note of the given note number (36 is o4 c).
std::string MidiOfVoices(const std::vector<std::vector<int>>& voices);

/// Two voices an octave below the phone's range, so the import moves them
/// up by 12: the first has five notes from o3 c, the second three from o3 e.
std::string TwoVoiceMidi();

/// Five voices of 1, 3, 2, 5 and 4 notes, none doubling another: the import
/// keeps the last four, the fourth (the highest) as track A.
std::string FiveVoiceMidi();

/// A MIDI file of one track named name (up to 127 bytes) with one note.
std::string MidiOfNamedTrack(const std::string& name);
/// A format 1 file of tracks tracks (up to 65,535, all the header can
/// name), each one voice on channel 1: track t (from 0) has 1 + t % 7
/// quarter notes of o4 c, so the busiest are every seventh.
std::string MidiOfTracks(int tracks);

#endif  // KESTRUNE_TESTS_UMIDIFIXTURE_H_

/*
 * Checks that a file's kind follows from its bytes, using a table of whole, truncated and
 * near-miss inputs. The MIDI bytes come from a fixture, and the melody and MML samples from the
 * test data.
 */
#include "uInputKind.h"

#include <gtest/gtest.h>

#include <string>

#include "uMidiFixture.h"
#include "uTestFiles.h"

namespace {

std::string ReadTestFile(const char* name) {
  return ReadBytes(std::string(KESTRUNE_TEST_DATA "/") + name);
}

struct KindCase {
  const char* what;
  std::string bytes;
  TInputKind kind;
};

TEST(InputKindOf, TheBytesSayWhatAFileIs) {
  const std::string smf = TwoVoiceMidi();
  const std::string melody = ReadTestFile("sample.qkt");
  // The four zero bytes fill the RIFF length field. They are built with std::string(4, '\0')
  // because a plain literal turned into a string would end at its first zero byte.
  const KindCase cases[] = {
      {"a Standard MIDI File", smf, TInputKind::kMidi},
      {"only the header's mark", "MThd", TInputKind::kMidi},  // the import says what is wrong
      {"RIFF RMID", "RIFF" + std::string(4, '\0') + "RMID" + "data" + smf, TInputKind::kMidi},
      {"RIFF of another kind", "RIFF" + std::string(4, '\0') + "WAVE", TInputKind::kMml},
      {"a melody file", melody, TInputKind::kMelody},
      {"a melody file cut short", melody.substr(0, 11), TInputKind::kMml},
      {"MML", ReadTestFile("sample.mml"), TInputKind::kMml},
      {"MML that fails", "A\tc q\r\n", TInputKind::kMml},
      {"nothing", "", TInputKind::kMml},
      {"a line the reader takes for a title alone", "c d e", TInputKind::kMml},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.kind, InputKindOf(c.bytes));
  }
}

}  // namespace

/*
 * Checks how an input's kind is told and how its bytes and names are obtained. The kind cases pair
 * content with a name that agrees, disagrees or is missing, using sample files and short headers
 * written out here. ReadInput is then tried on a real file, on a string stream standing for
 * standard input, and on two paths that must fail.
 */
#include "uInput.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "uTestFiles.h"

namespace {

using namespace std::string_literals;

// bytes is a std::string because the headers contain NULs; the s suffix on those literals keeps
// what follows the first NUL.
struct KindCase {
  const char* label;
  std::string bytes;
  const char* name;
  TInputKind kind;
};

TEST(InputKindOf, TheContentDecidesAndTheNameOnlyWhereItCannot) {
  const std::string melody = ReadBytes(KESTRUNE_TEST_DATA "/sample.qkt");
  const std::string mml = ReadBytes(KESTRUNE_TEST_DATA "/sample.mml");
  const KindCase cases[] = {
      {"MIDI", "MThd\0\0\0\x06"s, "", TInputKind::kMidi},
      {"MIDI under a melody file's name", "MThd\0\0\0\x06"s, "song.qkt", TInputKind::kMidi},
      {"RIFF RMID", "RIFF\x10\0\0\0RMIDdata"s, "song.rmi", TInputKind::kMidi},
      {"RIFF WAVE is no MIDI file", "RIFF\x10\0\0\0WAVEfmt "s, "", TInputKind::kMml},
      {"a melody file", melody, "", TInputKind::kMelody},
      {"a melody file under an MML name", melody, "piece.mml", TInputKind::kMelody},
      {"MML", mml, "piece.mml", TInputKind::kMml},
      {"MML under a melody file's name", mml, "piece.qkt", TInputKind::kMelody},
      // A lone line of ASCII reads as a title with no block: still MML.
      {"a line of ASCII", "#TITLE x A t150 c", "", TInputKind::kMml},
      {"nothing", "", "", TInputKind::kMml},
      {"a cut melody file", melody.substr(0, 20), "", TInputKind::kMml},
      {"a cut melody file named so: its reader says why", melody.substr(0, 20), "cut.QKT",
       TInputKind::kMelody},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.kind, InputKindOf(c.bytes, c.name));
  }
}

TEST(ReadInput, StandardInputOrAFileOnceWithItsKind) {
  TTempDir dir;
  // A bare 14-byte header with no track after it: enough for the kind, which outweighs the .qkt
  // name it is saved under.
  const std::string midi = "MThd\0\0\0\x06\0\0\0\x01\0\x30"s;
  ASSERT_TRUE(WriteBytes(dir.Path("song.qkt"), midi));
  std::istringstream none;
  TInput input;
  int error = 0;
  ASSERT_TRUE(ReadInput(dir.Path("song.qkt"), none, input, error));
  EXPECT_EQ(midi, input.bytes);
  EXPECT_EQ(TInputKind::kMidi, input.kind);

  // The same input object is used again, so this also shows that the bytes are replaced and not
  // added to.
  std::istringstream in(midi);
  ASSERT_TRUE(ReadInput("-", in, input, error));
  EXPECT_EQ("-", input.path);
  EXPECT_EQ(midi, input.bytes);
  EXPECT_EQ(TInputKind::kMidi, input.kind);

  EXPECT_FALSE(ReadInput(dir.Path("missing.mml"), none, input, error));
  EXPECT_EQ(ENOENT, error);
  // error still holds ENOENT here, so the EISDIR check passes only if this call sets it anew.
  EXPECT_FALSE(ReadInput(dir.path(), none, input, error));
  EXPECT_EQ(EISDIR, error);
}

TEST(InputNames, StandardInputIsShownAsSuchAndGivesNoTitle) {
  EXPECT_EQ("<stdin>", InputDisplayName("-"));
  EXPECT_EQ("a/b.mml", InputDisplayName("a/b.mml"));
  EXPECT_EQ("", InputTitleName("-"));
  EXPECT_EQ("song.mid", InputTitleName("/music/song.mid"));
  // Only a path that is exactly "-" means standard input; a file name may begin with a dash.
  EXPECT_EQ("-x.mid", InputTitleName("./-x.mid"));
}

}  // namespace

// The phone profile written out once more for the tests, the fuzzers and
// the reading of the rules, so that they do not take the converter's word:
// the range from the melody file's format, the masks spelled out here.
#ifndef KESTRUNE_TESTS_UPHONEPROFILE_H_
#define KESTRUNE_TESTS_UPHONEPROFILE_H_

#include "uMMLCnv.h"
#include "uQktFormat.h"

/// The pitch range and masks Compile installs before every conversion.
inline void SetPhoneProfile(TMMLConv& conv) {
  conv.FMinNote = qkt::kPhoneLowestNote;
  conv.FMaxNote = qkt::kPhoneHighestNote;
  conv.FNoteLengths = 0x1F;
  conv.FNoteDotted = 0x0E;
  conv.FNoteTriplets = 0x1E;
  conv.FRestLengths = 0x1F;
  conv.FRestDotted = 0x0E;
  conv.FRestTriplets = 0x00;
}

/// A track pass as it starts: the profile, octave 4, quarter notes, the
/// block's octave 5, no tempo and no transposition.
inline void SetTrackStart(TMMLConv& conv) {
  SetPhoneProfile(conv);
  conv.FOctave = 4;
  conv.FDefaultLength = qkt::kQuarterNote;
  conv.FTempo = 0;
  conv.FTranspose = 0;
  conv.FOutOctave = qkt::kBlockOctave;
}

#endif  // KESTRUNE_TESTS_UPHONEPROFILE_H_

/*
 * Turns the fault codes and numbers of the melody tools into UTF-8 sentences. Each function picks
 * a message by the fault, converts its numbers, track letters and lengths to strings, and lets
 * MessageOf put them into the pattern. The order of the values in each braced list is therefore
 * bound to the %1, %2 and so on of that message, and must change together with it. Functions that
 * may have nothing to report return an empty string.
 */
#include "uMelodyText.h"

#include "uMessages.h"
#include "uQktFormat.h"

namespace {

std::string Number(int64_t n) { return std::to_string(n); }

// Writes two digits from the low eight bits: 0x1B gives 1 and 11, so "0x1B". The masks keep both
// indexes inside the table.
std::string Hex(int byte) {
  const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[(byte >> 4) & 15] + digits[byte & 15];
}

// The track's letter, as the MML names it.
std::string Track(int voice) { return std::string(1, qkt::Selector(voice)); }

// ticks as MML writes them: the phone's lengths joined by ties, "1&4".
std::string MmlLength(long ticks) {
  std::string out;
  // Takes each length as often as it fits before trying the next, so the order of kLengths decides
  // the text. The loop ends only if those lengths are above zero. What no length can fill is added
  // as a plain tick count, and zero ticks give an empty string.
  for (const qkt::Length& length : qkt::kLengths) {
    while (ticks >= length.ticks) {
      if (!out.empty()) out += '&';
      out += length.mml;
      ticks -= length.ticks;
    }
  }
  if (ticks > 0) out += (out.empty() ? "" : "&") + MessageOf(TMessage::kRtttlTicks, {Number(ticks)});
  return out;
}

// Where a refused note or rest is, as a person counts: "トラックA 3小節目 2拍目の".
std::string Place(const TRtttlRefusal& r) {
  // Bars are counted as whole notes from tick 0, and both counts start at 1. A tick two whole
  // notes and one quarter in gives bar 3, beat 2.
  return MessageOf(TMessage::kRtttlPlace, {Track(r.voice), Number(r.tick / qkt::kWholeNote + 1),
                                           Number(r.tick % qkt::kWholeNote / qkt::kQuarterNote + 1)});
}

}  // namespace

std::string QktReadErrorText(const TQktReadError& error) {
  // This value stands if the fault matches no case below. The switch has no default, so a compiler
  // that warns of unhandled enumerators will point here when a fault is added.
  TMessage expected = TMessage::kQktTitleCharacter;
  switch (error.fault) {
    case TQktFault::kNone:
    case TQktFault::kTitleCharacter: expected = TMessage::kQktTitleCharacter; break;
    case TQktFault::kKanjiPair: expected = TMessage::kQktKanjiPair; break;
    case TQktFault::kKanaByte: expected = TMessage::kQktKanaByte; break;
    case TQktFault::kBlockStart: expected = TMessage::kQktBlockStart; break;
    case TQktFault::kBodyCodeOrEnd: expected = TMessage::kQktBodyCodeOrEnd; break;
    case TQktFault::kBodyCode: expected = TMessage::kQktBodyCode; break;
    case TQktFault::kOctaveCommand: expected = TMessage::kQktOctaveCommand; break;
    case TQktFault::kOctaveRange: expected = TMessage::kQktOctaveRange; break;
    case TQktFault::kContinuation: expected = TMessage::kQktContinuation; break;
    case TQktFault::kBodyByte: expected = TMessage::kQktBodyByte; break;
    case TQktFault::kFirstTempo: expected = TMessage::kQktFirstTempo; break;
  }
  const std::string offset = Number(static_cast<int64_t>(error.offset));
  // A negative found means that the file ended there. Zero is an ordinary byte and takes the line
  // below, as "0x00".
  if (error.found < 0) return MessageOf(TMessage::kQktAtEnd, {offset, MessageText(expected)});
  return MessageOf(TMessage::kQktAt, {offset, MessageText(expected), Hex(error.found)});
}

std::string LostText(const TLost& lost) {
  switch (lost.loss) {
    case TLoss::kTitleQuote: return MessageText(TMessage::kLostTitleQuote);
    case TLoss::kTitleNonCharacters: return MessageOf(TMessage::kLostTitleNonCharacters, {Number(lost.number)});
    case TLoss::kDroppedBlocks:
      // The first number is that of the first block without a track, one more than the tracks
      // there are; the second is how many were left out.
      return MessageOf(TMessage::kLostDroppedBlocks, {Number(qkt::kTracks + 1), Number(lost.number)});
    case TLoss::kEmptyBlock: return MessageOf(TMessage::kLostEmptyBlock, {Number(lost.number)});
    case TLoss::kDoesNotCompile: return MessageText(TMessage::kLostDoesNotCompile);
    case TLoss::kNotSameBytes: return MessageText(TMessage::kLostNotSameBytes);
  }
  return "";
}

std::string DroppedBlocksText(const TMelody& melody) {
  // Goes through LostText so that the wording is the same wherever dropped blocks are reported.
  return LostText({TLoss::kDroppedBlocks, melody.droppedBlocks});
}

std::string MidiWriteErrorText(const TMidiWriteError& error) {
  switch (error.fault) {
    case TMidiWriteFault::kTempo: return MessageOf(TMessage::kMidiWriteTempo, {Number(error.number)});
    case TMidiWriteFault::kTooLong:
      return MessageOf(TMessage::kMidiWriteTooLong,
                       {Number(error.voice), Number(error.number), Number(kMaxMidiTick)});
    case TMidiWriteFault::kNone:
    // Leaves the switch for the shared return below, which also serves a value outside the
    // enumeration.
    case TMidiWriteFault::kTooManyTracks: break;
  }
  return MessageOf(TMessage::kMidiWriteTracks, {Number(error.number)});
}

std::string RtttlRefusalText(const TRtttlRefusal& r) {
  switch (r.fault) {
    case TRtttlFault::kNone:
    case TRtttlFault::kNoVoice: return MessageText(TMessage::kRtttlNoVoice);
    case TRtttlFault::kNoSuchVoice:
      // voices is a count and Track takes an index from zero, hence voices - 1: with 3 voices the
      // last track is index 2. A single voice has its own wording in place of a range.
      return MessageOf(TMessage::kRtttlNoSuchVoice,
                       {Track(r.voice), r.voices == 1 ? std::string(MessageText(TMessage::kRtttlOnlyA))
                                                      : MessageOf(TMessage::kRtttlUpTo, {Track(r.voices - 1)})});
    case TRtttlFault::kEmptyVoice: return MessageOf(TMessage::kRtttlEmptyVoice, {Track(r.voice)});
    case TRtttlFault::kRestLength:
      return MessageOf(TMessage::kRtttlRestLength, {Place(r), MmlLength(r.ticks), MessageText(TMessage::kRtttlDurations)});
    case TRtttlFault::kNoteRange: return MessageOf(TMessage::kRtttlNoteRange, {Place(r), qkt::NoteName(r.note)});
    case TRtttlFault::kNoteLength:
      return MessageOf(TMessage::kRtttlNoteLength, {Place(r), qkt::NoteName(r.note), MmlLength(r.ticks),
                                                    MessageText(TMessage::kRtttlDurations)});
  }
  return "";
}

std::string WavRefusalText(const TMelody& melody, int sampleRate) {
  long hours = 0;
  if (!WavTooLong(melody, sampleRate, hours)) return std::string();
  // Both divisions drop the remainder, so room for 13800 seconds (3 hours 50 minutes) is shown as
  // 3 hours. sampleRate must not be zero.
  return MessageOf(TMessage::kWavTooLong,
                   {Number(hours), Number(static_cast<int64_t>(kMaxWavSamples / sampleRate / 3600))});
}

bool ReadMelodyText(std::string_view bytes, TMelody& melody, std::string& error) {
  TQktReadError fault;
  // On success error is left as it was, so callers must go by the return value and not by whether
  // error is empty.
  if (ReadMelody(bytes, melody, fault)) return true;
  error = QktReadErrorText(fault);
  return false;
}

std::string RtttlLeftOutText(const TRtttlLeftOut& left) {
  if (left.voices.empty()) return std::string();
  std::string tracks;
  for (int v : left.voices) {
    // The separator goes before each track but the first, so three tracks get two of them.
    if (!tracks.empty()) tracks += MessageText(TMessage::kSummaryListSeparator);
    tracks += Track(v);
  }
  return MessageOf(TMessage::kRtttlLeftOut, {Track(left.voice), tracks});
}

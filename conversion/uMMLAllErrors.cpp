#include "uMMLAllErrors.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uMMLFixes.h"
#include "uMMLLines.h"
#include "uMMLScanner.h"
#include "uQktFormat.h"

namespace {

constexpr int kMaxNoteNumber = qkt::NoteNumber(qkt::kHighestOctave, qkt::kOctaveSemitones - 1);
constexpr int kMaxLength = qkt::kWholeNote;
// The note lengths of triplets, which the encoder refuses.
constexpr int kTripletTicks[] = {4, 8, 16, 32};
// The ticks of each length number 1..255: 192 div the number, looked up.
struct TTicks {
  int16_t of[256];
};
constexpr TTicks MakeTicks() {
  TTicks t{};
  for (int n = 1; n < 256; ++n) t.of[n] = static_cast<int16_t>(kMaxLength / n);
  return t;
}
constexpr TTicks kTicks = MakeTicks();
// A track line longer than this is read in place, not copied.
constexpr std::size_t kPaddedLine = 64 * 1024;
// The encoder's pieces are all multiples of this; what is left under it
// cannot be written.
constexpr int kSmallestPiece = 12;

// Where a command stands: line -1 for none (a track's start).
struct TPlace {
  int line = -1;
  std::size_t offset = 0;
  std::size_t length = 0;

  bool operator==(const TPlace& o) const { return line == o.line && offset == o.offset; }
};

// One error and its notes.
struct TFound {
  TDiagnostic error;
  std::vector<TDiagnostic> notes;
};

// A note or rest that the parser let through and the encoder refuses for
// its length, waiting to be reported as Compile encodes a line once it has
// parsed.
struct TEvent {
  int code = kSuccess;
  TPlace place;
  TPlace from;  // the "l" whose default it took; line -1 when none
};

// What the parser, then the encoder, make of a note's or a rest's length of
// 1..kMaxLength ticks: looked up once a note instead of asked of each.
struct TLengthJudgement {
  uint8_t parser = kSuccess;   // kLengthNotSupported, or kSuccess
  uint8_t encoder = kSuccess;  // kTripletNotSupported, k...NotReproducible, or kSuccess
};
using TLengthJudgements = std::array<TLengthJudgement, kMaxLength + 1>;

TLengthJudgements JudgeLengths(const TMMLConv& conv, bool rest) {
  TLengthJudgements judged{};
  for (int ticks = 1; ticks <= kMaxLength; ++ticks) {
    TLengthJudgement& j = judged[static_cast<std::size_t>(ticks)];
    if (!conv.IsSupportedLength(ticks, rest)) j.parser = kLengthNotSupported;
    if (!rest && std::find(std::begin(kTripletTicks), std::end(kTripletTicks), ticks) != std::end(kTripletTicks)) {
      j.encoder = kTripletNotSupported;
    } else if (ticks % kSmallestPiece != 0) {
      j.encoder = rest ? kRestNotReproducible : kNoteNotReproducible;
    }
  }
  return judged;
}

// One track's running state while the source is read.
struct TTrack {
  int32_t octave = kTrackOctave;
  int32_t defaultLength = kTrackDefaultLength;
  TPlace octaveFrom;  // the command that gave the octave
  TPlace lengthFrom;  // the "l" that gave the default length
  int lengthNumber = 0;  // the number it was written with
  TPlace lengthReported;  // the "l" whose length an error was reported for
  bool pitchFailing = false;  // the last note failed for its pitch, and no octave came since
  bool codes = false;         // a note or rest was written
  int firstLine = -1;
  bool hasTempo = false;
  int32_t tempo = 0;
  TPlace tempoPlace;
  bool failed = false;
  TFound first;  // the first error, as Compile finds it
};

TDiagnostic At(int code, TSeverity severity, const TPlace& place) {
  TDiagnostic d;
  d.code = code;
  d.severity = severity;
  d.line = place.line;
  d.offset = place.offset;
  d.length = place.length;
  return d;
}

TDiagnostic::TRelated Related(int code, const TPlace& place) {
  return {code, place.line, place.offset, place.length};
}

// A length number whose ticks are a triplet's: 3, 6, 12 ... 192.
bool IsTripletNumber(int number) {
  if (number <= 0 || number > kMaxLength || kMaxLength % number != 0) return false;
  const int ticks = kMaxLength / number;
  return ticks <= 64 && (ticks & (ticks - 1)) == 0;
}

class TAllErrorsCheck {
 public:
  TAllErrorsCheck(const TMMLConv& conv, const TSourceList& source)
      : source_(source),
        transpose_(conv.FTranspose),
        minNote_(conv.FMinNote),
        maxNote_(std::min<int>(conv.FMaxNote, kMaxNoteNumber)),
        noteLengths_(JudgeLengths(conv, false)),
        restLengths_(JudgeLengths(conv, true)) {}

  TAllErrors Run() {
    for (std::size_t k = 0; k < source_.size(); ++k) {
      const std::string_view line = source_[k];
      const TTrackLine trackLine = ClassifyLine(line);
      if (trackLine.selectors == 0) continue;
      const std::string_view text = line.substr(trackLine.offset, trackLine.length);
      for (uint32_t selectors = trackLine.selectors; selectors != 0; selectors &= selectors - 1) {
        CheckLine(tracks_[static_cast<std::size_t>(LowestTrack(selectors))], static_cast<int>(k), text,
                  trackLine.offset);
      }
      ListLine();
    }
    return Settle();
  }

 private:
  // An error of the track line being read, the parser's or the encoder's.
  void Report(TFound found, bool parser) { (parser ? lineParser_ : lineEncoder_).push_back(std::move(found)); }

  // line -> command* ; as ParseLine reads it, going on past each failure,
  // then the events as the encoder would take them. The kind of each
  // command is looked up by its first byte, and the scanner's reader of
  // that kind takes in its parts, as the parser does.
  void CheckLine(TTrack& track, int k, std::string_view line, std::size_t at) {
    // The scanner reads a copy of an ordinary line with padding after it,
    // so that it need not ask where the line ends; a long one it reads in
    // place, as it is, so that no copy of it is held.
    if (line.size() > kPaddedLine) return CheckLineAs(track, k, line, at, scan::TText{line});
    if (padded_.size() < line.size() + scan::kTextPadding) padded_.resize(line.size() + scan::kTextPadding);
    std::memcpy(&padded_[0], line.data(), line.size());
    std::memset(&padded_[line.size()], 0, scan::kTextPadding);
    CheckLineAs(track, k, line, at, scan::TPaddedText{padded_.data()});
  }

  template <typename Text>
  void CheckLineAs(TTrack& track, int k, std::string_view line, std::size_t at, const Text& text) {
    if (track.firstLine < 0) track.firstLine = k;
    lineParser_.clear();
    lineEncoder_.clear();
    events_.clear();
    const auto PlaceOf = [&](const TCommand& c) { return TPlace{k, at + c.offset, c.length}; };
    for (std::size_t cursor = 0;;) {
      // Blanks, between most commands, do nothing: passed over first.
      cursor = scan::BlankEnd(text, cursor);
      const TCommandKind kind = CommandKindOf(text[cursor]);
      if (kind == TCommandKind::kNote || kind == TCommandKind::kRest) {  // most commands are notes
        // Read byte by byte, here and for "l": with the checks after each,
        // reading a word made this pass slower, not faster (measured).
        const TCommand c = kind == TCommandKind::kNote ? scan::Note<Text>(text, cursor)
                                                       : scan::Lengthed<Text>(kind, text, cursor);
        cursor += c.length;
        CheckNote(track, c, PlaceOf(c));
        continue;
      }
      switch (kind) {
        case TCommandKind::kEnd:
        case TCommandKind::kComment:
          break;
        case TCommandKind::kDefault: {
          const TCommand c = scan::Lengthed<Text>(kind, text, cursor);
          cursor += c.length;
          const int length = ReadLength(track, c);
          if (length < 1 || length > kMaxLength) {
            TFound found{At(kInvalidLength, TSeverity::kError, PlaceOf(c)), {}};
            found.notes.push_back(At(kLengthsAllowed, TSeverity::kNote, PlaceOf(c)));
            Report(std::move(found), true);
            continue;
          }
          track.defaultLength = length;
          track.lengthFrom = PlaceOf(c);
          track.lengthNumber = c.number;
          continue;
        }
        case TCommandKind::kOctave: {
          const TCommand c = scan::Numbered(kind, text, cursor);
          cursor += c.length;
          if (c.number < qkt::kLowestOctave || c.number > qkt::kHighestOctave) {
            TFound found{At(kPitchOutOfRange, TSeverity::kError, PlaceOf(c)), {}};
            found.notes.push_back(At(kOctavesAllowed, TSeverity::kNote, PlaceOf(c)));
            Report(std::move(found), true);
            continue;
          }
          track.octave = c.number;
          OctaveFrom(track, PlaceOf(c));
          continue;
        }
        case TCommandKind::kTempo: {
          const TCommand c = scan::Numbered(kind, text, cursor);
          cursor += c.length;
          track.hasTempo = true;
          track.tempo = c.number;
          track.tempoPlace = PlaceOf(c);
          continue;
        }
        case TCommandKind::kIgnored:
          cursor += scan::Numbered(kind, text, cursor).length;
          continue;
        case TCommandKind::kOctaveDown:
        case TCommandKind::kOctaveUp: {
          const bool down = kind == TCommandKind::kOctaveDown;
          track.octave = down ? std::max(track.octave - 1, qkt::kLowestOctave)
                              : std::min(track.octave + 1, qkt::kHighestOctave);
          OctaveFrom(track, TPlace{k, at + cursor, 1});
          ++cursor;
          continue;
        }
        case TCommandKind::kUnknown:
          cursor = CheckUnknown(line, ScanCommand(line, cursor), k, at);
          continue;
        case TCommandKind::kNote:
        case TCommandKind::kRest:
        case TCommandKind::kBlank:
          continue;  // taken above
      }
      break;
    }
    // The encoder takes a line's events only once the whole line parsed:
    // its errors come after the parser's, as Compile meets them. Only the
    // events it refuses are kept for it (CheckNote).
    for (const TEvent& event : events_) {
      if (LengthEcho(track, event.from)) continue;
      TFound found{At(event.code, TSeverity::kError, event.place), {}};
      if (event.from.line >= 0) found.error.related.push_back(Related(kLengthSetHere, event.from));
      found.notes.push_back(At(kLengthsAllowed, TSeverity::kNote, event.place));
      Report(std::move(found), false);
    }
    if (!track.failed && (!lineParser_.empty() || !lineEncoder_.empty())) {
      track.failed = true;
      track.first = lineParser_.empty() ? lineEncoder_.front() : lineParser_.front();
    }
    for (TFound& found : lineParser_) line_.push_back(std::move(found));
    for (TFound& found : lineEncoder_) line_.push_back(std::move(found));
  }

  static void OctaveFrom(TTrack& track, const TPlace& place) {
    track.octaveFrom = place;
    track.pitchFailing = false;
  }

  // Whether an error of a length taken from the default of from repeats
  // one reported already; if not, it is the one reported.
  static bool LengthEcho(TTrack& track, const TPlace& from) {
    if (from.line < 0) return false;
    if (track.lengthReported == from) return true;
    track.lengthReported = from;
    return false;
  }

  static int ReadLength(const TTrack& track, const TCommand& c) {
    const int ticks = c.number > 0 ? kTicks.of[c.number] : -kMaxLength;  // -1: 256 and up
    const int length = c.number == 0 ? track.defaultLength : ticks;
    return length + (c.dot ? length / 2 : 0);
  }

  // note -> letter ['+'|'-'] length ['&'] ; rest -> 'r' length
  // What nearly every note takes, with no error, is here; an error is
  // reported by the two below.
  void CheckNote(TTrack& track, const TCommand& c, const TPlace& place) {
    const bool rest = c.kind == TCommandKind::kRest;
    if (!rest) {
      const int note = qkt::NoteNumber(track.octave, LetterSemitone(c.letter)) + transpose_ + c.sign;
      if (note < minNote_ || note > maxNote_) return PitchError(track, note, place);
      track.pitchFailing = false;
    }
    const int length = ReadLength(track, c);
    if (length >= 1 && length <= kMaxLength) {
      const TLengthJudgement judged = (rest ? restLengths_ : noteLengths_)[static_cast<std::size_t>(length)];
      if (judged.parser == kSuccess) {
        if (judged.encoder == kSuccess) {
          track.codes = true;
        } else {
          const bool fromDefault = c.number == 0 && track.lengthFrom.line >= 0;
          events_.push_back({judged.encoder, place, fromDefault ? track.lengthFrom : TPlace{}});
        }
        return;
      }
      return LengthError(track, c, judged.parser, place);
    }
    LengthError(track, c, kInvalidLength, place);
  }

  // A note outside the phone's range, or outside every range.
  void PitchError(TTrack& track, int note, const TPlace& place) {
    const int code = note < 0 || note > kMaxNoteNumber ? kPitchOutOfRange : kPitchNotSupported;
    // The notes after one that failed for the octave fail for it too.
    if (track.pitchFailing) return;
    track.pitchFailing = true;
    TFound found{At(code, TSeverity::kError, place), {}};
    if (track.octaveFrom.line >= 0) found.error.related.push_back(Related(kOctaveSetHere, track.octaveFrom));
    found.notes.push_back(At(kRangeAllowed, TSeverity::kNote, place));
    Report(std::move(found), true);
  }

  // A length the parser refuses, code.
  void LengthError(TTrack& track, const TCommand& c, int code, const TPlace& place) {
    const bool fromDefault = c.number == 0 && track.lengthFrom.line >= 0;
    const TPlace from = fromDefault ? track.lengthFrom : TPlace{};
    if (LengthEcho(track, from)) return;
    TFound found{At(code, TSeverity::kError, place), {}};
    if (fromDefault) found.error.related.push_back(Related(kLengthSetHere, from));
    found.notes.push_back(At(kLengthsAllowed, TSeverity::kNote, place));
    // "l3" and "c3": 3 is a triplet's length, which a writer may not know.
    const int number = fromDefault ? track.lengthNumber : c.digits > 0 ? c.number : 0;
    if (IsTripletNumber(number)) {
      TDiagnostic triplet = At(kTripletLength, TSeverity::kNote, place);
      triplet.argument = number;
      found.notes.push_back(triplet);
    }
    Report(std::move(found), true);
  }

  // A run of characters that are no command is one mistake: reported at
  // its first, as Compile does, and skipped whole, digits and all (the "4"
  // of "C4" or "#4" is no mistake of its own). Where the run has a likely
  // meaning ("C" for "c", "#" after a note for "+", full-width for
  // half-width), a note says it. Returns where the run ends.
  std::size_t CheckUnknown(std::string_view text, const TCommand& c, int k, std::size_t at) {
    const std::size_t start = c.offset;
    const TUnknownRun run = ReadUnknownRun(text, start);
    const std::size_t cursor = run.end;
    TFound found{At(kUnknownCommand, TSeverity::kError, TPlace{k, at + c.offset, c.length}), {}};
    if (!run.meant.empty()) {
      TDiagnostic guess = At(kDidYouMean, TSeverity::kNote, TPlace{k, at + start, cursor - start});
      guess.replacement = run.meant;
      found.notes.push_back(std::move(guess));
    }
    Report(std::move(found), true);
    return cursor;
  }

  // A line's errors from every track that reads it, in file order, each
  // place and code once.
  void ListLine() {
    if (line_.empty()) return;
    std::stable_sort(line_.begin(), line_.end(), [](const TFound& a, const TFound& b) {
      return a.error.offset < b.error.offset;
    });
    for (std::size_t i = 0; i < line_.size(); ++i) {
      bool echo = false;
      for (std::size_t j = 0; j < i && !echo; ++j) {
        echo = line_[j].error.offset == line_[i].error.offset && line_[j].error.code == line_[i].error.code;
      }
      if (echo) continue;
      ++errors_;
      // The first error may be among them, and is not listed again: one
      // more than the list holds is kept.
      if (listed_.size() <= kMaxListedErrors) listed_.push_back(std::move(line_[i]));
    }
    line_.clear();
  }

  // The tracks in their order: the tempo each inherits and the tempo rule.
  TAllErrors Settle() {
    TAllErrors all;
    bool haveFirst = false;
    int32_t tempo = 0;
    bool tempoRead = false;
    TPlace lastTempo;
    bool fileTempoSet = false;
    int32_t fileTempo = 0;
    TPlace fileTempoFrom;
    std::vector<TPlace> refused;  // each "t", or a track's start for none, refused once
    std::vector<TFound> tempoErrors;
    for (TTrack& track : tracks_) {
      if (track.hasTempo) {
        tempo = track.tempo;
        tempoRead = true;
        lastTempo = track.tempoPlace;
      }
      if (track.failed && !haveFirst) {
        haveFirst = true;
        all.first = track.first.error;
        all.firstNotes = track.first.notes;
      }
      if (!track.codes) continue;
      int code = kSuccess;
      if (!fileTempoSet) {
        if (qkt::TempoCode(tempo) != nullptr) {
          fileTempoSet = true;
          fileTempo = tempo;
          fileTempoFrom = tempoRead ? lastTempo : TPlace{};
        } else {
          code = kTempoNotAllowed;
        }
      } else if (tempo != fileTempo) {
        code = kTempoDiffers;
      }
      if (code == kSuccess) continue;
      const TPlace place = tempoRead ? lastTempo : TPlace{track.firstLine, 0, 0};
      const TPlace key = tempoRead ? lastTempo : TPlace{};
      if (std::find(refused.begin(), refused.end(), key) != refused.end()) continue;
      refused.push_back(key);
      TFound found{At(code, TSeverity::kError, place), {}};
      if (code == kTempoDiffers && fileTempoFrom.line >= 0) {
        found.error.related.push_back(Related(kFileTempoSetHere, fileTempoFrom));
      }
      if (code == kTempoNotAllowed) {
        if (tempoRead) {
          TDiagnostic guess = At(kDidYouMean, TSeverity::kNote, place);
          guess.replacement = "t" + std::to_string(NearestTempo(tempo));
          found.notes.push_back(std::move(guess));
        }
        found.notes.push_back(At(kTemposAllowed, TSeverity::kNote, place));
      }
      ++errors_;
      if (!haveFirst) {
        haveFirst = true;
        all.first = found.error;
        all.firstNotes = found.notes;
      }
      tempoErrors.push_back(std::move(found));
    }
    all.errors = errors_;
    if (!haveFirst) return all;

    // The others in file order; a tempo error sits at its "t", or at the
    // start of its track's first line.
    for (TFound& found : tempoErrors) listed_.push_back(std::move(found));
    std::stable_sort(listed_.begin(), listed_.end(), [](const TFound& a, const TFound& b) {
      return a.error.line != b.error.line ? a.error.line < b.error.line : a.error.offset < b.error.offset;
    });
    bool firstSkipped = false;
    std::size_t shown = 1;
    for (TFound& found : listed_) {
      const TDiagnostic& e = found.error;
      if (!firstSkipped && e.code == all.first.code && e.line == all.first.line && e.offset == all.first.offset) {
        firstSkipped = true;
        continue;
      }
      if (shown == kMaxListedErrors) break;
      ++shown;
      all.others.push_back(std::move(found.error));
      for (TDiagnostic& note : found.notes) all.others.push_back(std::move(note));
    }
    if (all.errors > shown) {
      TDiagnostic more;
      more.code = kMoreErrors;
      more.severity = TSeverity::kNote;
      more.argument = static_cast<int>(std::min<std::size_t>(all.errors - shown, 1u << 30));
      all.others.push_back(more);
    }
    return all;
  }

  const TSourceList& source_;
  // The converter's transposition and phone profile, as Compile installed
  // them; a note above maxNote_ or below minNote_ is an error.
  const int transpose_;
  const int minNote_;
  const int maxNote_;
  const TLengthJudgements noteLengths_;
  const TLengthJudgements restLengths_;
  std::array<TTrack, qkt::kTracks> tracks_;
  std::string padded_;               // the line being read, and zero bytes after it
  std::vector<TEvent> events_;       // one track line's that the encoder refuses
  std::vector<TFound> lineParser_;   // one track line's errors, the parser's
  std::vector<TFound> lineEncoder_;  // and the encoder's
  std::vector<TFound> line_;         // one line's, from every track that reads it
  std::vector<TFound> listed_;       // in file order, one more than are listed at most
  std::size_t errors_ = 0;
};

}  // namespace

TAllErrors CheckAllErrors(const TMMLConv& conv, const TSourceList& source) {
  return TAllErrorsCheck(conv, source).Run();
}

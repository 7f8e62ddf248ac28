/*
 * Colours each line of the document from its own text, with no state carried from one line to the
 * next. The line is converted to CP932 bytes, its role is looked up, and a track line is then cut
 * into commands whose byte ranges are mapped back to UTF-16 units for Qt. The formats come from a
 * table that the constructor fills, one entry for each part.
 */
#include "uMmlHighlighter.h"

#include <QByteArray>

#include <string>
#include <string_view>
#include <vector>

#include "uMMLLines.h"
#include "uMMLScanner.h"
#include "uSourceText.h"

// The table is indexed by the part's enum value, so a new part needs a set call here or it is
// drawn plain. Dots share the colour of lengths and differ only in being bold.
TMmlHighlighter::TMmlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
  const auto set = [this](TMmlPart part, const char* colour, bool bold = false,
                          bool italic = false) {
    QTextCharFormat& format = FFormats[static_cast<int>(part)];
    format.setForeground(QColor(colour));
    if (bold) format.setFontWeight(QFont::Bold);
    format.setFontItalic(italic);
  };
  set(TMmlPart::kTitle, "#8b008b", true);
  set(TMmlPart::kComment, "#6a737d", false, true);
  set(TMmlPart::kHead, "#005cc5", true);
  set(TMmlPart::kNote, "#1a1a1a", true);
  set(TMmlPart::kRest, "#7a7a7a", true);
  set(TMmlPart::kLength, "#b35900");
  set(TMmlPart::kDot, "#b35900", true);
  set(TMmlPart::kTie, "#d73a49", true);
  set(TMmlPart::kOctave, "#22863a", true);
  set(TMmlPart::kTempo, "#6f42c1", true);
  set(TMmlPart::kIgnored, "#999999");
  set(TMmlPart::kUnknown, "#cb2431");
  FFormats[static_cast<int>(TMmlPart::kUnknown)].setBackground(QColor("#ffeef0"));
  set(TMmlPart::kOther, "#a0a6ad");  // lines the converter passes over
}

void TMmlHighlighter::highlightBlock(const QString& text) {
  // The converter counts bytes; Qt counts UTF-16 units. Each byte's unit.
  std::vector<int> unitOf;
  const QByteArray utf8 = text.toUtf8();
  const std::string bytes = Utf8ToCp932(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                                        nullptr, &unitOf);
  const std::string_view line(bytes);
  const auto paint = [&](std::size_t begin, std::size_t length, TMmlPart part) {
    // Lets callers pass 0 for a dot or tie that is absent.
    if (length == 0) return;
    const int from = unitOf[begin];
    // The end is looked up too, so unitOf needs an entry just past the last byte. A two-byte
    // character at byte 2 runs to byte 4, whose unit is 3, and so colours one unit.
    setFormat(from, unitOf[begin + length] - from, Format(part));
  };

  switch (LineRole(line)) {
    case TLineRole::kTitle: paint(0, bytes.size(), TMmlPart::kTitle); return;
    case TLineRole::kComment: paint(0, bytes.size(), TMmlPart::kComment); return;
    case TLineRole::kPassedOver: paint(0, bytes.size(), TMmlPart::kOther); return;
    case TLineRole::kTrack: break;
  }
  const TTrackLine track = ClassifyLine(line);
  paint(0, track.offset, TMmlPart::kHead);
  const std::size_t base = track.offset;
  for (const TCommand& c : ScanLine(line.substr(track.offset, track.length))) {
    // Command offsets count from the start of the scanned stretch, so the head's length is added.
    const std::size_t at = base + c.offset;
    switch (c.kind) {
      case TCommandKind::kNote:
      case TCommandKind::kRest:
      case TCommandKind::kDefault: {
        // The parts lie in a fixed order: letter, sign, digits, dot, tie. For c+8.& at byte 3 the
        // head covers 3 and 4, the digit is at 5, the dot at 6 and the tie at 7.
        const std::size_t head = 1 + (c.sign != 0 ? 1 : 0);
        paint(at, head, c.kind == TCommandKind::kNote   ? TMmlPart::kNote
                        : c.kind == TCommandKind::kRest ? TMmlPart::kRest
                                                        : TMmlPart::kLength);
        paint(at + head, c.digits, TMmlPart::kLength);
        paint(at + head + c.digits, c.dot ? 1 : 0, TMmlPart::kDot);
        paint(at + head + c.digits + (c.dot ? 1 : 0), c.tie ? 1 : 0, TMmlPart::kTie);
        break;
      }
      case TCommandKind::kOctave:
      case TCommandKind::kOctaveDown:
      case TCommandKind::kOctaveUp: paint(at, c.length, TMmlPart::kOctave); break;
      case TCommandKind::kTempo: paint(at, c.length, TMmlPart::kTempo); break;
      case TCommandKind::kIgnored: paint(at, c.length, TMmlPart::kIgnored); break;
      case TCommandKind::kComment: paint(at, c.length, TMmlPart::kComment); break;
      case TCommandKind::kUnknown: paint(at, c.length, TMmlPart::kUnknown); break;
      case TCommandKind::kBlank:
      case TCommandKind::kEnd: break;
    }
  }
}

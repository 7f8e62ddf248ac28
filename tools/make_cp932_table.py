#!/usr/bin/env python3
"""Writes common/uCp932Table.cpp, the CP932 table of common/uSourceText, from
python3's own 'cp932' codec, so that the window, the command line and the
page (built with emscripten, which has no iconv tables) decode and encode
alike, with no library.

Usage: tools/make_cp932_table.py > common/uCp932Table.cpp
"""


def is_lead(b):
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC


LEADS = [b for b in range(0x81, 0xFD) if is_lead(b)]
FIRST_TRAIL, LAST_TRAIL = 0x40, 0xFC

# Characters that other Shift_JIS tables give these codes; CP932 reads the
# codes as other characters, but a text pasted from such a source still
# saves as its writer meant.
ONE_WAY = {
    0x00A2: 0x8191,  # CENT SIGN
    0x00A3: 0x8192,  # POUND SIGN
    0x00A5: 0x5C,    # YEN SIGN
    0x00AC: 0x81CA,  # NOT SIGN
    0x2014: 0x815C,  # EM DASH
    0x2016: 0x8161,  # DOUBLE VERTICAL LINE
    0x203E: 0x7E,    # OVERLINE
    0x2212: 0x817C,  # MINUS SIGN
    0x301C: 0x8160,  # WAVE DASH
}


def main():
    pairs = []
    best = {}  # character -> (rank, code)
    for lead in LEADS:
        row = []
        for trail in range(FIRST_TRAIL, LAST_TRAIL + 1):
            try:
                text = bytes([lead, trail]).decode('cp932')
            except UnicodeDecodeError:
                text = ''
            if len(text) != 1 or trail == 0x7F:
                row.append(0)
                continue
            c = ord(text)
            row.append(c)
            code = lead << 8 | trail
            # Rows 0xED and 0xEE repeat characters that 0xFA..0xFC hold
            # too; Windows writes the later ones, so the lowest code of the
            # other rows wins.
            rank = (lead in (0xED, 0xEE), code)
            if c not in best or rank < best[c][0]:
                best[c] = (rank, code)
        pairs.append(row)
    codes = {c: code for c, (_, code) in best.items()}
    for c, code in ONE_WAY.items():
        codes.setdefault(c, code)

    out = []
    out.append('// Written by tools/make_cp932_table.py from python3\'s cp932 codec; do not edit.')
    out.append('#include "uCp932Table.h"')
    out.append('')
    out.append('namespace cp932 {')
    out.append('')
    out.append('const uint16_t kPairs[kLeads][kTrails] = {')
    for lead, row in zip(LEADS, pairs):
        out.append('    {  // 0x%02X' % lead)
        for i in range(0, len(row), 12):
            out.append('        ' + ' '.join('0x%04X,' % c for c in row[i:i + 12]))
        out.append('    },')
    out.append('};')
    out.append('')
    out.append('const TCode kCodes[] = {')
    items = sorted(codes.items())
    for i in range(0, len(items), 6):
        out.append('    ' + ' '.join('{0x%04X, 0x%04X},' % item for item in items[i:i + 6]))
    out.append('};')
    out.append('')
    out.append('const std::size_t kCodeCount = sizeof kCodes / sizeof kCodes[0];')
    out.append('')
    out.append('}  // namespace cp932')
    print('\n'.join(out))


if __name__ == '__main__':
    main()

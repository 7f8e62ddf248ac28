#!/usr/bin/env bash
# kestrune-lsp under a real client: Neovim, headless, opens a Shift_JIS file
# (fileencodings with cp932), starts the server with vim.lsp.start_client
# and checks where its marks arrive (MODE marks); or applies the fix-all
# action and checks the file written back, still Shift_JIS with CR LF line
# ends (MODE fix). Exits 77, for ctest's skip, without nvim.
# Usage: lsp_neovim.sh LSP WORK MODE
set -uo pipefail
lsp=$1 work=$2 mode=$3
here=$(cd "$(dirname "$0")" && pwd)
command -v nvim >/dev/null || { echo "nvim is missing (apt-get install neovim): skipped"; exit 77; }

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
# 漢字 and あ in Shift_JIS.
if [ "$mode" = marks ]; then
  printf '#TITLE "\x8a\xbf\x8e\x9a"\r\nA\tt125 c4 \x82\xa0 x\r\n' >piece.mml
else
  printf '#TITLE "\x8a\xbf\x8e\x9a"\r\nA t125 c4\r\n' >piece.mml
  printf '#TITLE "\x8a\xbf\x8e\x9a"\r\nA\tt125 c4\r\n' >expected.mml
fi
KESTRUNE_LSP=$lsp KESTRUNE_LSP_MODE=$mode timeout 60 nvim --headless -u NONE -i NONE -n \
  --cmd 'set fileencodings=ucs-bom,utf-8,cp932 fileformats=dos,unix' \
  -c "luafile $here/lsp_neovim.lua" piece.mml </dev/null
status=$?
[ $status -eq 0 ] || { echo "FAIL: nvim ended with $status"; exit 1; }
if [ "$mode" = fix ]; then
  cmp piece.mml expected.mml || { echo "FAIL: the file written back:"; od -c piece.mml; exit 1; }
fi
echo "ok: $mode"

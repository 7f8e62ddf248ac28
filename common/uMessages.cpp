/*
 * Holds the catalogue of user-facing texts and fills values into them. A TMessage id is the index
 * of its text, so the table and the enumeration must be changed together. MessageText looks the
 * pattern up, Fill replaces %1 to %9, and MessageOf does both in one call. Everything stays in
 * UTF-8 except what MessageCp932 returns.
 */
#include "uMessages.h"

#include <iterator>

#include "uSourceText.h"

namespace {

// In the order of TMessage.
const char* const kTexts[] = {
    // Files.
    "ファイル %1 は開けません",
    "ファイル %1 を作成できません",
    "ファイル %1 は元のファイルそのものなので書き込みません",
    "MMLからできたQKTファイルを読み戻せません（%1）",
    "メモリが不足しています。",
    "%1 (%2 GiB より大きいファイルは読みません)",

    // The compile command's log lines.
    "タイトル : ",
    "QKTファイルのサイズ：%1Bytes",
    "QKTファイルの書き込みが終わりました。",
    "エラーが発生しました。QKTファイルは作成されませんでした。",
    "警告：タイトルがありません。",
    "警告：",
    "備考：",

    // The window and the import dialog.
    "このプログラムは、開発途上のものです。\n"
    "このプログラムを使用したことにより、携帯電話に不都合が発生した場合、責任は負いかねますので、\n"
    "あらかじめご了承下さい。\n"
    "\n"
    "同意できる場合は、［はい］をクリックしてください。\n"
    "同意できない場合は、［いいえ］をクリックすると終了します。",
    "Kestrune Version 0.1\n"
    "Copyright (C) 2026 The Kestrune developers",
    "再生中：",
    "停止しました。",
    "音声を再生できる装置がありません。",
    "WAVファイルの書き出しが終わりました。",
    "MIDIファイルの書き出しが終わりました。",
    "QKTファイルを読めません：",
    "MIDIファイルを読めません：",
    "MIDIファイルの取り込みが終わりました。",
    "%1 は変更されています。保存しますか？",
    "無題",
    "保存できません",
    "声部を一つ以上選んでください。",
    "取り込めません：",

    // The MIDI reader's errors.
    "オフセット %1：%2",
    "ファイルが %1 バイトあり、読める %2 バイトを超えています",
    "RIFFファイルですが、RMIDではありません",
    "MIDIファイルを収めたRIFFの「data」チャンクがありません",
    "「data」チャンクが %1 バイトとなっていて、ファイルより長くなっています",
    "MIDIファイルの始まりの「MThd」がありません",
    "ファイルに収まる6バイト以上のヘッダーがありません",
    "フォーマットは0、1、2のいずれかのはずが、%1 です",
    "四分音符あたりのティック数がありません（SMPTE形式の時間は読めません）",
    "四分音符あたりのティック数が0です",
    "ヘッダーにトラックが一つもありません",
    "ヘッダーにある %2 トラックのうち、トラック %1 の前でファイルが終わっています",
    "ヘッダーにある %2 トラックのうち、トラック %1 のチャンクが途中で切れています",
    "チャンクが %1 バイトとなっていますが、残りは %2 バイトです",
    "デルタタイムが4バイトを超えるか、チャンクの終わりを越えています",
    "デルタタイムの合計が %1 ティックを超えています",
    "デルタタイムの後、イベントの前でトラックが終わっています",
    "メタイベントの種類の前でトラックが終わっています",
    "長さが4バイトを超えるか、チャンクの終わりを越えています",
    "イベントが %1 バイトとなっていて、トラックの残りより長くなっています",
    "ファイルにはないはずのシステムメッセージがあります",
    "ステータスバイトのないデータバイトがあります",
    "データバイトの前でトラックが終わっています",
    "データバイトのはずが、0x80以上のバイトです",
    "トラック %1：終わりまで鳴っていた音をトラックの終わりで止めました",
    "トラック %1：トラックの終わりを示すイベントがありません",
    "フォーマット2：%1 曲のうち最初の曲だけを読みました",
    "ヘッダーにある %1 トラックより後のトラックは読んでいません",

    // The import's errors.
    "ドラム以外のチャンネルに音がありません",
    "声部 %1 はありません（このファイルの声部は %2 個です）",
    "QKTファイルに入る声部は %1 個までです",
    "テンポ %1 は電話のテンポ（94、107、125、150）ではありません",
    "曲がテンポ %2 で4/4拍子の %1 小節より長くなっています",
    "%5 のティック %2（%3 小節 %4 拍目）の音 %1 が、音域 o4c から o6b の外です",
    "選んだ声部には、選んだテンポで16分音符の長さに届く音がありません",
    "トラック %1 チャンネル %2",
    " 層 %1",
    "スケール %1 は 24、48、96 のどれでもありません",

    // The import's summary.
    "%1 から：フォーマット %2、%3 トラック、四分音符 %4 ティック",
    "MIDIファイル",
    "テンポ：ファイルでは1分間に %1、t%2 で、%3",
    "テンポ：ファイルでは1分間に %1、指定の t%2 で、%3",
    "MIDIの四分音符を四分音符に",
    "MIDIの四分音符を八分音符に",
    "MIDIの四分音符を二分音符に",
    "残さなかったテンポ（電話のテンポは一つです）：%1",
    "ティック %2 で %1",
    "、",
    " ほか %1 か所",
    "移調：%1 半音",
    "声部 %1（%2）：%3%4、%5 音%6",
    "書き出さず",
    " 「%1」",
    "、16分音符の長さの音なし",
    "%2 声部のうち %1 声部は取り込んでいません",
    "%2 声部のうち %1 声部は取り込んでいません（--list で一覧を出し、--voices で選べます）",
    "上の音に隠れた音：%1、16分音符より短い音：%2 をつなぎ %3 を削除、グリッドからずれた音：%4、音域へ移した音：%5",
    "、移調 %1 半音",
    "、次の空いた16分音符へ送った音：%1",
};
// Catches a text left out, or two joined by a missing comma, since adjacent literals become one.
// It can't see order: two swapped texts still compile, and each id then shows the other's words.
static_assert(std::size(kTexts) == static_cast<std::size_t>(TMessage::kCount), "one text for each id");

// glibc knows Windows' CP932; emscripten's C library knows Shift_JIS, which
// agrees with it on every character of the catalogue.

}  // namespace

// An id outside the table, kCount included, gives an empty text instead of a read past the end.
// The pointer is to a literal, so it stays valid and is not freed. Placeholders are still in the
// text.
const char* MessageText(TMessage id) {
  const auto index = static_cast<std::size_t>(id);
  return index < std::size(kTexts) ? kTexts[index] : "";
}

// Converts the raw pattern, so any placeholders remain unfilled.
std::string MessageCp932(TMessage id) { return Utf8ToCp932(MessageText(id)); }

// Goes through the pattern once and never rescans what it puts in, so a file name containing "%2"
// is kept as it is. Values may be used in any order or repeatedly: "%2 / %1" with {"3", "5"} gives
// "5 / 3". Working by bytes is sound here because in UTF-8 no part of a multibyte character equals
// '%' or a digit.
std::string Fill(std::string_view pattern, std::initializer_list<std::string> values) {
  std::string text;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // The NUL stands in after the last character, so a closing '%' is copied as text.
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (pattern[i] == '%' && next >= '1' && next <= '9') {
      const auto n = static_cast<std::size_t>(next - '1');
      // A placeholder without a value disappears from the text. Only one digit is read, so "%10"
      // is value 1 followed by a 0.
      if (n < values.size()) text += *(values.begin() + n);
      // Skips the digit as well, whether or not there was a value for it.
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

std::string MessageOf(TMessage id, std::initializer_list<std::string> values) {
  return Fill(MessageText(id), values);
}

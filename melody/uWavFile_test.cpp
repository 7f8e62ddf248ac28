/*
 * Checks the WAV writer from three sides: the header against bytes spelled out by hand, the file
 * against the in-memory copy, and a failing write. A one-note melody feeds both writers, and
 * separate calls for the sample count and the rendered samples say what the bytes must hold.
 */
#include "uWavFile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "uRender.h"
#include "uTestFiles.h"

namespace {

using namespace std::string_literals;

TMelody OneNote() {
  TMelody melody;
  melody.voices.push_back({150, {{false, 45, 48, false}}});  // a quarter of o4 a
  return melody;
}

// Every byte of the header, as RIFF lays it out, little-endian.
TEST(WavHeader, IsThePlainPcmHeader) {
  // For 130 samples the data size is 260 (0x104) and the RIFF size 36 + 260 = 296 (0x128). The s
  // suffix keeps the zero bytes, where a plain C string would end at the first.
  EXPECT_EQ("RIFF\x28\x01\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
            "\x22\x56\x00\x00\x44\xAC\x00\x00\x02\x00\x10\x00"
            "data\x04\x01\x00\x00"s,
            WavHeader(130, 22050));
  EXPECT_EQ(kWavHeaderBytes, WavHeader(0, 8000).size());
}

// The page's bytes and the command line's file are one writer's: the same.
TEST(WavBytes, AreTheFileWriteWavWrites) {
  TTempDir dir;
  const std::string path = dir.Path("a.wav");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::string error;
  ASSERT_TRUE(WriteWav(fd, OneNote(), kSampleRate, error)) << error;
  close(fd);
  std::string bytes;
  ASSERT_TRUE(WavBytes(OneNote(), kSampleRate, bytes, error)) << error;
  EXPECT_EQ(ReadBytes(path), bytes);
  const std::size_t samples = RenderedSamples(OneNote());
  ASSERT_EQ(kWavHeaderBytes + 2 * samples, bytes.size());
  EXPECT_EQ(WavHeader(samples, kSampleRate), bytes.substr(0, kWavHeaderBytes));
  // Samples little-endian, low byte first.
  const std::vector<int16_t> pcm = RenderMelody(OneNote());
  // Silence is zero in either byte order and would prove nothing, so the largest sample is
  // compared.
  const std::size_t peak = static_cast<std::size_t>(std::max_element(pcm.begin(), pcm.end()) - pcm.begin());
  EXPECT_EQ(static_cast<char>(pcm[peak] & 0xFF), bytes[kWavHeaderBytes + 2 * peak]);
  EXPECT_EQ(static_cast<char>(pcm[peak] >> 8 & 0xFF), bytes[kWavHeaderBytes + 2 * peak + 1]);
}

TEST(WriteWav, GivesTheSystemsReasonWhenTheDiskIsFull) {
  const int fd = open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here";
  std::string error;
  // The header is the first write and already fails here, before any block is rendered.
  EXPECT_FALSE(WriteWav(fd, OneNote(), kSampleRate, error));
  EXPECT_EQ(std::strerror(ENOSPC), error);
  close(fd);
}

}  // namespace

// The token reader's text buffer on its own: what it holds, what a refill
// keeps and where the next read lands, its growth for a long token, the
// padding after the text, and a read that fails.
#include "stationdim/text_buffer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/fixtures.h"

namespace stationdim {
namespace {

void expect_padding(const TextBuffer& text) {
  for (std::size_t i = 0; i < TextBuffer::Padding; ++i) {
    ASSERT_EQ(text.data[text.end + i], '\0') << i;
  }
}

TEST(TextBuffer, AnInMemoryTextIsWholeAndPadded) {
  TextBuffer text(std::string_view("1990 1.5\n"));
  EXPECT_EQ(std::string(text.data + text.begin, text.end - text.begin), "1990 1.5\n");
  EXPECT_TRUE(text.at_end());
  expect_padding(text);
  EXPECT_FALSE(text.refill(text.end));
  EXPECT_EQ(text.read_error(), 0);
}

// Taking a few bytes at a time and keeping the rest, every byte comes once,
// in order, and each read lands on a page boundary.
TEST(TextBuffer, RefillsKeepWhatIsLeftAndReadOnAtAPageBoundary) {
  std::string content;
  for (int i = 0; i < 3000; ++i) content += std::to_string(i * 7919 % 10007) + (i % 9 ? " " : "\n");
  for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{100},
                                 std::size_t{4096}, TextBuffer::DefaultSize}) {
    SCOPED_TRACE(size);
    fixture::TempFile file(content);
    TextBuffer text(file.file, size);
    std::string taken;
    std::size_t round = 0;
    for (;;) {
      // Take all but the last few bytes of what is there, keep those.
      const std::size_t there = text.end - text.begin;
      const std::size_t take = there > 3 ? there - 3 : there;
      taken.append(text.data + text.begin, take);
      text.begin += take;
      const std::size_t kept = text.end - text.begin;
      if (!text.refill(text.begin)) {
        taken.append(text.data + text.begin, text.end - text.begin);
        break;
      }
      expect_padding(text);
      if (kept <= 4096) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(text.data + kept) % 4096, 0u) << round;
      }
      ++round;
    }
    EXPECT_EQ(taken, content);
    EXPECT_TRUE(text.at_end());
  }
}

TEST(TextBuffer, ATokenThatFillsTheBufferDoublesIt) {
  const std::string content(100, 'x');
  fixture::TempFile file(content);
  TextBuffer text(file.file, 16);
  ASSERT_TRUE(text.refill(0));
  ASSERT_EQ(text.end, 16u);
  // Nothing taken: the whole buffer is one token, kept.
  ASSERT_TRUE(text.refill(0));
  EXPECT_EQ(text.capacity(), 32u);
  EXPECT_EQ(std::string(text.data, text.end), std::string(32, 'x'));
  expect_padding(text);
}

TEST(TextBuffer, AReadThatFailsEndsTheTextAndKeepsItsReason) {
  fixture::ScratchFolder folder;
  std::FILE* file = std::fopen((folder.path() + "/w").c_str(), "w");
  ASSERT_NE(file, nullptr);
  TextBuffer text(file, 64);
  EXPECT_FALSE(text.refill(0));
  EXPECT_TRUE(text.at_end());
  EXPECT_EQ(text.read_error(), EBADF);
  std::fclose(file);
}

TEST(TextBuffer, EndingHereLeavesAnEmptyPaddedText) {
  fixture::TempFile file("1 2 3\n");
  TextBuffer text(file.file, 64);
  ASSERT_TRUE(text.refill(0));
  text.end_here();
  EXPECT_TRUE(text.at_end());
  EXPECT_EQ(text.begin, 0u);
  EXPECT_EQ(text.end, 0u);
  expect_padding(text);
  EXPECT_FALSE(text.refill(0));
}

}  // namespace
}  // namespace stationdim

// Reading back the sample files the run writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "formats/files.h"
#include "formats/sample_reader.h"
#include "graph/packed_graph.h"
#include "run_binary.h"

namespace {

// Each pair of nodes gets nothing, an arrow either way or a line; the
// writer does not care whether the graph is one the walk could reach.
bit_graph random_graph(int n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  bit_graph g = make_bit_graph(n);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const std::uint32_t kind = gen() % 4U;
      if (kind == 1 || kind == 3) set_entry(g, i, j, 1);
      if (kind == 2 || kind == 3) set_entry(g, j, i, 1);
    }
  }
  return g;
}

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A sample of up to 1446 nodes is written from one piece of text, a larger
// one in pieces of 4 MiB: the bytes are the same either way, with no row
// lost or cut where a piece ends.
TEST(SampleReader, LargeSamplesAreWrittenWholeInPieces) {
  for (const int n : {1446, 1447, 2100}) {
    SCOPED_TRACE(testing::Message() << "n = " << n);
    const bit_graph g = random_graph(n, 5U + static_cast<std::uint32_t>(n));
    std::string expected;
    for (int k = 1; k <= n; ++k) expected.append(k > 1 ? ",V" : "V").append(std::to_string(k));
    expected += '\n';
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) {
        expected += g.out.test(r, c) ? '1' : '0';
        expected += c + 1 < n ? ',' : '\n';
      }
    }
    scratch_dir dir;
    const fs::path written = dir.path / "Vorn.rNet";
    ASSERT_EQ(write_sample_file(written.string(), g.out).status, file_status::ok);
    EXPECT_TRUE(read_file(written) == expected);
  }
}

TEST(SampleReader, ReadsWhatTheWriterWrites) {
  // 70 and 130 nodes spread a row over two and three words.
  for (const int n : {1, 5, 70, 130}) {
    SCOPED_TRACE(testing::Message() << "n = " << n);
    const bit_graph g = random_graph(n, 17U + static_cast<std::uint32_t>(n));
    scratch_dir dir;
    const fs::path written = dir.path / "Vorn.rNet";
    ASSERT_EQ(write_sample_file(written.string(), g.out).status, file_status::ok);
    const std::string text = read_file(written);
    std::vector<std::string> labels;
    // Appended: g++ 12 warns falsely on "literal" + string.
    for (int k = 1; k <= n; ++k) labels.push_back(std::string("V").append(std::to_string(k)));

    // As written, with "\r\n" line ends, and without the last line end.
    std::string unterminated = text;
    unterminated.pop_back();
    for (const auto& [variant, content] :
         {std::pair<std::string, std::string>{"written", text},
          {"crlf", with_crlf(text)},
          {"no final newline", unterminated},
          {"crlf, no final newline", with_crlf(unterminated)}}) {
      SCOPED_TRACE(variant);
      write_text(dir.path / "variant.rNet", content);
      const sample_read s = read_sample_file((dir.path / "variant.rNet").string());
      ASSERT_EQ(s.error, "");
      EXPECT_EQ(s.labels, labels);
      ASSERT_EQ(node_count(s.graph), n);
      EXPECT_EQ(s.graph.out.bits, g.out.bits);
      EXPECT_EQ(s.graph.in.bits, g.in.bits);
    }
  }
}

TEST(SampleReader, KeepsAnyDistinctLabels) {
  scratch_dir dir;
  write_text(dir.path / "named.rNet", "rain,wet \"grass\",C:\\x\n0,1,0\n0,0,1\n0,1,0\n");
  const sample_read s = read_sample_file((dir.path / "named.rNet").string());
  ASSERT_EQ(s.error, "");
  EXPECT_EQ(s.labels, (std::vector<std::string>{"rain", "wet \"grass\"", "C:\\x"}));
  EXPECT_TRUE(is_arrow(s.graph, 0, 1));
  EXPECT_TRUE(is_line(s.graph, 1, 2));
  EXPECT_FALSE(adjacent(s.graph, 0, 2));
}

TEST(SampleReader, RefusesBadFiles) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "the file is empty"},
      {"\n0\n", "line 1: not a header of labels"},
      {"V1,,V3\n", "line 1: not a header of labels"},
      {"V1,V2,\n", "line 1: not a header of labels"},
      {",V1\n", "line 1: not a header of labels"},
      {"V1,V\t2\n0,0\n0,0\n", "line 1: not a header of labels"},
      {"V1,V2\r0,0\n", "line 1: not a header of labels"},
      {"V1,V2,V1\n", "line 1: label 'V1' stands twice"},
      {"V1,V2,V3\n0,0,0\n0,0\n0,0,0\n", "line 3: expected 3 entries, found 2"},
      {"V1,V2,V3\n0,0,0\n0,0,0,0\n0,0,0\n", "line 3: expected 3 entries, found 4"},
      {"V1,V2\n0,0\n\n0,0\n", "line 3: expected 2 entries, found 0"},
      {"V1,V2\n0;1\n0,0\n", "line 2: expected 2 entries, found 1"},
      {"V1,V2\n0,x\n0,0\n", "line 2: entry 'x' is not 0 or 1"},
      {"V1,V2\n0,0\n2,0\n", "line 3: entry '2' is not 0 or 1"},
      {"V1,V2\n0, 1\n0,0\n", "line 2: entry ' 1' is not 0 or 1"},
      {"V1,V2\n00,1\n0,0\n", "line 2: entry '00' is not 0 or 1"},
      {"V1,V2\n0,\n0,0\n", "line 2: entry '' is not 0 or 1"},
      {"V1,V2\n0,0\r\r\n0,0\n", "line 2: entry '0?' is not 0 or 1"},
      {"V1,V2\n0,11111111111111111111\n", "line 2: entry '111111111111...' is not 0 or 1"},
      {"V1,V2,V3\n0,0,0\n0,1,x\n0,0,0\n", "line 3: entry 'x' is not 0 or 1"},
      {"V1,V2\n0,0\n1,1\n", "line 3: a node has an edge to itself"},
      {"V1\n1", "line 2: a node has an edge to itself"},
      {"V1,V2\n", "file ends after 0 of 2 rows"},
      {"V1,V2,V3,V4,V5\n0,0,0,0,0\n0,0,0,0,0\n0,0,0,0,0\n", "file ends after 3 of 5 rows"},
      {"V1\n0\n0\n", "line 3: expected the end of the file after the last row"},
      {"V1\n0\n\n", "line 3: expected the end of the file after the last row"},
      {"V1\n0\r\n\r\n", "line 3: expected the end of the file after the last row"},
      // A digraph6 file (its .d6 ending lost) is named as one, whether it
      // fails on its second line or as too large for its first "label".
      {"&DMI^I?\n&DGIZR?\n",
       "line 1: a digraph6 line (5 nodes), not the header of a sample file: a file of ombrel "
       "--samples digraph6 is read by its name's .d6 ending"},
      {"&DMI^I?\n" + std::string(70000, '?') + "\n",
       "line 1: a digraph6 line (5 nodes), not the header of a sample file: a file of ombrel "
       "--samples digraph6 is read by its name's .d6 ending"},
  };
  scratch_dir dir;
  const fs::path p = dir.path / "bad.rNet";
  for (const auto& [content, error] : cases) {
    write_text(p, content);
    const sample_read s = read_sample_file(p.string());
    EXPECT_EQ(s.error, error) << "file: " << content;
  }
}

// The damaged sample files the R reader is held to: the core says of each
// what the list beside them says (nothing for the two that read).
TEST(SampleReader, TheSharedDamagedFilesSayWhatTheirListSays) {
  const fs::path dir = OMBREL_DAMAGED_SAMPLES;
  std::istringstream list(read_file(dir / "errors.txt"));
  std::string line;
  int cases = 0;
  while (std::getline(list, line)) {
    if (line.starts_with('#')) continue;
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    EXPECT_EQ(read_sample_file((dir / line.substr(0, tab)).string()).error, line.substr(tab + 1))
        << line.substr(0, tab);
    ++cases;
  }
  EXPECT_GT(cases, 0);
}

// Only a regular file is read, with the system's reason when it cannot
// be, and never beyond what a sample file of its header's nodes can hold.
TEST(SampleReader, RefusesWhatIsNotAReadableFile) {
  scratch_dir dir;
  ASSERT_EQ(mkfifo((dir.path / "fifo.rNet").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir.path / "zero.rNet");
  write_text(dir.path / "sparse.rNet", "V1,V2\n");
  fs::resize_file(dir.path / "sparse.rNet", std::uintmax_t{1} << 31U);
  // Rows may end in "\r\n"; beyond the largest such file, 64 kB more are
  // read to tell what is wrong, and no more.
  write_text(dir.path / "spare.rNet", "V1,V2\n0,0\r\n0,0\r\n" + std::string(65536, '\n'));
  write_text(dir.path / "beyond.rNet", "V1,V2\n0,0\r\n0,0\r\n" + std::string(65537, '\n'));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing.rNet", "cannot open the file: No such file or directory"},
      {"", "not a regular file"},  // the folder itself
      {"fifo.rNet", "not a regular file"},
      {"zero.rNet", "not a regular file"},
      {"sparse.rNet",
       "2147483648 bytes, more than the 65552 bytes a sample file of 2 nodes can hold"},
      {"spare.rNet", "line 4: expected the end of the file after the last row"},
      {"beyond.rNet", "65553 bytes, more than the 65552 bytes a sample file of 2 nodes can hold"},
  };
  for (const auto& [name, error] : cases) {
    EXPECT_EQ(read_sample_file((dir.path / name).string()).error, error) << name;
  }
}

}  // namespace

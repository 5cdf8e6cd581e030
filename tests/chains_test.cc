// Several chains in one run, and one chain alone as a job-array task: a
// chain writes the same bytes whatever runs beside it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

// The files of a run of `args` (out/ as path, 5 nodes, 300 iterations, 120
// samples), after checking it succeeded.
std::map<std::string, std::string> run_chains(std::vector<std::string> args,
                                              const std::string& seed = "11") {
  scratch_dir dir;
  args.insert(args.end(), {"--seed", seed, "5", "300", "120", ""});
  const run_result r = run_ombrel_in(dir, args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return written_files(dir);
}

// The files of chain k among `files`, by their names without the chain.
std::map<std::string, std::string> chain_files(const std::map<std::string, std::string>& files,
                                               int k) {
  const std::string tag = ".chain" + std::to_string(k) + ".";
  std::map<std::string, std::string> chain;
  for (const auto& [name, text] : files) {
    const auto at = name.find(tag);
    if (at != std::string::npos) chain[name.substr(0, at) + name.substr(at + tag.size() - 1)] = text;
  }
  return chain;
}

TEST(Chains, ManyChainsWriteWhatSingleChainsWrite) {
  std::map<std::string, std::string> one_by_one;
  for (int k = 0; k < 4; ++k) {
    one_by_one.merge(run_chains({"--chain", std::to_string(k)}));
  }
  EXPECT_EQ(one_by_one.size(), 4U * 121U);
  EXPECT_EQ(run_chains({"--chains", "4"}), one_by_one);
  EXPECT_EQ(run_chains({"--chains", "4", "--threads", "3"}), one_by_one);
}

// Chain 3 is the same alone, as one of 4 and as one of 8 on 2 threads.
TEST(Chains, AChainDoesNotDependOnItsCompany) {
  const auto alone = chain_files(run_chains({"--chain", "3"}), 3);
  ASSERT_EQ(alone.size(), 121U);
  EXPECT_EQ(chain_files(run_chains({"--chains", "4"}), 3), alone);
  EXPECT_EQ(chain_files(run_chains({"--chains", "8", "--threads", "2"}), 3), alone);
  EXPECT_EQ(chain_files(run_chains({"--chains", "8", "--threads", "1"}), 3), alone);
}

TEST(Chains, ChainZeroIsThePlainWalk) {
  const auto plain = run_chains({});
  ASSERT_EQ(plain.size(), 121U);
  EXPECT_EQ(chain_files(run_chains({"--chains", "2"}), 0), plain);
}

// Samples of distinct streams, and of the same chain under seeds S and S+1,
// are not the same sequence.
TEST(Chains, DistinctChainsAndSeedsDiffer) {
  std::vector<std::map<std::string, std::string>> chains;
  for (const std::string seed : {"11", "12"}) {
    const auto files = run_chains({"--chains", "3"}, seed);
    for (int k = 0; k < 3; ++k) chains.push_back(chain_files(files, k));
  }
  for (std::size_t i = 0; i < chains.size(); ++i) {
    for (std::size_t j = i + 1; j < chains.size(); ++j) {
      EXPECT_NE(chains[i], chains[j]) << i << " " << j;
    }
  }
}

TEST(Chains, ConsoleNamesTheChainsAndCountsSamplesOnceForAll) {
  scratch_dir dir;
  const run_result r =
      run_ombrel_in(dir, {"--chains", "3", "--threads", "3", "--seed", "4", "4", "10", "250", ""});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Running Tessivar\n"
            "number of nodes 4 number of iterations for each sample: 10 for a total of 250 "
            "samples\n"
            "Saving files in : \n"
            "Seed: 4\n"
            "Chains: 0-2\n"
            "100 Samples=>Done\n"
            "200 Samples=>Done\n");
  scratch_dir single;
  const run_result one = run_ombrel_in(single, {"--chain", "7", "--seed", "4", "4", "10", "1", ""});
  EXPECT_EQ(one.status, 0);
  EXPECT_NE(one.out.find("Seed: 4\nChain: 7\n"), std::string::npos) << one.out;
  EXPECT_EQ(single.files(), (std::set<std::string>{"Vorn.n4.it10.chain7.sample1.rNet",
                                                    "TessivarSummary.n4.i10.chain7.txt"}));
}

// A sample file of chain 1 that cannot be written (a directory stands in
// its place) fails that file only: every other file of every chain is
// written, but chain 1 writes no summary, which would call it complete.
TEST(Chains, AFailedFileStopsNoChain) {
  scratch_dir dir;
  fs::create_directory(dir.path / "Vorn.n5.it300.chain1.sample2.rNet");
  const run_result r =
      run_ombrel_in(dir, {"--chains", "3", "--seed", "11", "5", "300", "120", ""});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "Cannot write the output file. Vorn.n5.it300.chain1.sample2.rNet: Is a directory\n");
  EXPECT_NE(r.err.find("ombrel: chain 1: Vorn.n5.it300.chain1.sample2.rNet failed, so the chain "
                       "is not complete"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(dir.files().size(), 3U * 121U - 2U);
  EXPECT_FALSE(fs::exists(dir.path / "TessivarSummary.n5.i300.chain1.txt"));
}

TEST(Chains, BadValuesAreUsageErrors) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--chains", "0"}, "ombrel: invalid --chains '0': expected an integer from 1 to 4096"},
      {{"--chains", "4097"},
       "ombrel: invalid --chains '4097': expected an integer from 1 to 4096"},
      {{"--chains", "2", "--threads", "0"},
       "ombrel: invalid --threads '0': expected an integer from 1 to 4096"},
      {{"--chain", "-1"},
       "ombrel: invalid --chain '-1': expected an integer from 0 to 4294967295"},
      {{"--chain", "1", "--chains", "2"},
       "ombrel: --chain runs one chain and --chains several: give one of them"},
      {{"--chains"}, "ombrel: option --chains needs a number of chains"},
  };
  for (const auto& [options, message] : cases) {
    scratch_dir dir;
    std::vector<std::string> args = options;
    if (options.size() > 1) args.insert(args.end(), {"5", "10", "2", ""});
    const run_result r = run_ombrel_in(dir, args);
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), message);
    EXPECT_TRUE(dir.files().empty()) << message;
  }
}

}  // namespace

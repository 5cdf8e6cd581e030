// Prints the names the core gives a run's files, one per line as
// kind <tab> prefix <tab> n <tab> n_its <tab> chain <tab> sample <tab> name
// (chain and sample empty where a name has none), so that a reader written
// in another language can be held to the same names.
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "formats/files.h"

int main() {
  const std::string prefixes[] = {"", "out/", "run.n3.i7_", "a b/"};
  const std::int32_t sizes[] = {3, 40};
  const std::int32_t spacings[] = {1, 2000};
  const std::optional<std::uint32_t> chains[] = {std::nullopt, 0U, 12U};
  for (const std::string& path : prefixes) {
    for (const std::int32_t n : sizes) {
      for (const std::int32_t n_its : spacings) {
        for (const std::optional<std::uint32_t> chain : chains) {
          const chain_names names = chain_names_for(path, n, n_its, chain);
          const std::string head = path + '\t' + std::to_string(n) + '\t' +
                                   std::to_string(n_its) + '\t' +
                                   (chain ? std::to_string(*chain) : "") + '\t';
          for (const std::int64_t s : {1, 10}) {
            std::cout << "sample\t" << head << s << '\t' << names.sample(s) << '\n';
          }
          std::cout << "trace\t" << head << '\t' << names.trace << '\n';
          for (const std::string& other :
               {names.summary, names.checkpoint, names.exchange, names.digraph6}) {
            std::cout << "other\t" << head << '\t' << other << '\n';
          }
        }
      }
    }
  }
  return std::cout.flush() ? 0 : 1;
}

// Complex arrows, by one search per tail of the arrows into a line
// component.
#include <algorithm>

#include "graph/bit_rows.h"
#include "graph/build_stop.h"
#include "graph/packed_validity.h"

namespace packed {

using namespace rows;

namespace {

// Whether `entering` holds at least two tails: a complex needs two.
bool two_tails(const word* entering, int words) {
  int tails = 0;
  for (int w = 0; w < words && tails < 2; ++w) {
    if (entering[w] != 0) tails += (entering[w] & (entering[w] - 1)) != 0 ? 2 : 1;
  }
  return tails >= 2;
}

// The complexes a -> h <- b of tail a into the component: marks them in
// `mark_row` and leaves in `heads` the heads of a that no partner enters
// directly. Returns whether any such head is left open.
bool mark_direct_complexes(const bit_graph& g, const word* component, word_span span, int a,
                           const word* partners, word* mark_row, word* heads) {
  const int words = g.out.words;
  const word* oa = g.out.row(a);
  const word* ia = g.in.row(a);
  bool open = false;
  clear(heads, words);
  for (int w = span.low; w < span.high; ++w) {
    for (word bits = oa[w] & ~ia[w] & component[w]; bits != 0; bits &= bits - 1) {
      const int h = w * 64 + std::countr_zero(bits);
      const word* oh = g.out.row(h);
      const word* ih = g.in.row(h);
      bool paired = false;
      for (int x = 0; x < words && !paired; ++x) {
        paired = (ih[x] & ~oh[x] & partners[x]) != 0;
      }
      if (paired) {
        mark_row[w] |= bits & (~bits + 1);
      } else {
        heads[w] |= bits & (~bits + 1);
        open = true;
      }
    }
  }
  return open;
}

// The open heads of tail a search G_a along lines for a node that a
// partner enters. What a search has seen is kept: `joined` lies in parts of
// G_a that a partner enters, `rest` is unseen, and every other node fills a
// whole part that no partner enters. A search stops as soon as it meets a
// partner's arrow or a joined node, so in sparse components it ends after a
// few steps.
void mark_through_parts(const bit_graph& g, complex_rows& scratch, const word* component, int a,
                        const word* partners, word* mark_row) {
  const int words = g.out.words;
  const word* oa = g.out.row(a);
  const word* ia = g.in.row(a);
  word* rest = scratch.rest.data();
  word* frontier = scratch.frontier.data();
  word* next = scratch.next.data();
  word* part = scratch.part.data();
  word* tails_in = scratch.tails_in.data();
  word* joined = scratch.joined.data();  // parts of G_a entered by a partner of a
  word* seeds = scratch.seeds.data();
  const auto has_partner = [&](const word* tails) {
    for (int w = 0; w < words; ++w) {
      if ((tails[w] & partners[w]) != 0) return true;
    }
    return false;
  };
  for (int w = 0; w < words; ++w) rest[w] = component[w] & ~(oa[w] & ~ia[w]);
  clear(joined, words);
  for_each_bit(scratch.heads.data(), words, [&](int h) {
    const word* oh = g.out.row(h);
    const word* ih = g.in.row(h);
    // One search per unseen part that h has a line into, until h meets a
    // joined part; a search from several seeds at once would mix parts.
    for (;;) {
      int seed = -1;
      for (int w = 0; w < words; ++w) {
        if ((oh[w] & ih[w] & joined[w]) != 0) {
          mark_row[h >> 6] |= word{1} << (h & 63);
          return;
        }
        const word around = oh[w] & ih[w] & rest[w];
        if (seed < 0 && around != 0) seed = w * 64 + std::countr_zero(around);
      }
      if (seed < 0) return;
      clear(seeds, words);
      seeds[seed >> 6] = word{1} << (seed & 63);
      clear(tails_in, words);
      const bool found = grow_along_lines(
          g, seeds, rest, part, frontier, next,
          [&](int v) {
            const word* o = g.out.row(v);
            const word* i = g.in.row(v);
            for (int x = 0; x < words; ++x) tails_in[x] |= i[x] & ~o[x];
          },
          [&](const word* around) {
            for (int x = 0; x < words; ++x) {
              if ((around[x] & joined[x]) != 0) return true;
            }
            return has_partner(tails_in);
          });
      if (found) or_into(joined, part, words);
    }
  });
}

// Marks the complex arrows into line component c, one tail at a time.
//
// For a tail a, let G_a be the component without the heads of a. An arrow
// a -> h closes a complex with another tail b exactly when b is not adjacent
// to a and sends an arrow into h itself or into a part of G_a that h has a
// line into: a shortest line path from h to the first head of b within G_a
// is induced and avoids every other neighbour of a and b.
// `entering` holds the component's tails, `chosen` those whose marks are
// computed.
void mark_component(const bit_graph& g, validity_workspace& ws, bit_matrix& marks, int c,
                    const word* entering, const word* chosen) {
  const int words = g.out.words;
  if (!two_tails(entering, words)) return;
  const word* component = ws.comp_mask.row(c);
  if (ws.comp_start[c + 1] - ws.comp_start[c] == 1) {
    // A node without lines: the complexes into it are a -> h <- b alone.
    const int h = ws.members[ws.comp_start[c]];
    for_each_bit(chosen, words, [&](int a) {
      if (pairs_at_head(g, a, h)) marks.set(a, h);
    });
    return;
  }
  const word_span span = words_holding(component, words);
  complex_rows& scratch = ws.complexes;
  word* partners = scratch.partners.data();
  for_each_bit(chosen, words, [&](int a) {
    const word* oa = g.out.row(a);
    const word* ia = g.in.row(a);
    // A partner b of a is a node other than a, not adjacent to a, that sends
    // an arrow into the component (so a tail).
    for (int w = 0; w < words; ++w) partners[w] = ~oa[w] & ~ia[w];
    partners[a >> 6] &= ~(word{1} << (a & 63));
    // First the complexes a -> h <- b; the parts of G_a are only searched
    // for the heads that these leave open.
    word* mark_row = marks.row(a);
    if (mark_direct_complexes(g, component, span, a, partners, mark_row, scratch.heads.data())) {
      mark_through_parts(g, scratch, component, a, partners, mark_row);
    }
  });
}

}  // namespace

void tails_of(const bit_graph& g, const validity_workspace& ws, int c, word* tails) {
  const int words = g.out.words;
  clear(tails, words);
  for (int k = ws.comp_start[c]; k < ws.comp_start[c + 1]; ++k) {
    const word* o = g.out.row(ws.members[k]);
    const word* i = g.in.row(ws.members[k]);
    for (int w = 0; w < words; ++w) tails[w] |= i[w] & ~o[w];
  }
}

void mark_complexes(const bit_graph& g, validity_workspace& ws, bit_matrix& marks) {
  std::fill(marks.bits.begin(), marks.bits.end(), word{0});
  word* entering = ws.complexes.entering.data();
  for (int c = 0; c < ws.comp_count; ++c) {
    build_checkpoint();
    tails_of(g, ws, c, entering);
    mark_component(g, ws, marks, c, entering, entering);
  }
}

void remark_component(const bit_graph& g, validity_workspace& ws, bit_matrix& marks, int c,
                      const word* rows, const bit_matrix& before, std::vector<int>& changed) {
  const int words = g.out.words;
  const word* component = ws.comp_mask.row(c);
  const word_span span = words_holding(component, words);
  const int low = span.low;
  const int high = span.high;
  word* entering = ws.complexes.entering.data();
  word* chosen = ws.complexes.chosen.data();
  tails_of(g, ws, c, entering);
  for (int w = 0; w < words; ++w) {
    chosen[w] = entering[w] & (rows != nullptr ? rows[w] : ~word{0});
  }
  for_each_bit(chosen, words, [&](int t) {
    word* r = marks.row(t);
    for (int w = low; w < high; ++w) r[w] &= ~component[w];
  });
  mark_component(g, ws, marks, c, entering, chosen);
  for_each_bit(chosen, words, [&](int t) {
    if (!std::equal(marks.row(t) + low, marks.row(t) + high, before.row(t) + low)) {
      changed.push_back(t);
    }
  });
}

}  // namespace packed

// One code for each graph up to isomorphism (codes as in exact/graph_code.h):
// the canonical code of a graph is the code of one fixed relabelling of it,
// the same for all graphs isomorphic to it, and with it comes the number of
// relabellings that leave the graph as it is (its automorphisms), so that
// its isomorphism class holds n! / automorphisms labelled graphs.
//
// Two ways to the same classes: nauty's canonical labelling (a line is a
// pair of opposite arcs, as in the matrix), built when nauty is found, and
// the smallest code over every relabelling, for a few nodes. Their codes
// differ; the classes and the automorphism counts do not.
#pragma once

#include <cstdint>

struct canonical_code {
  std::uint64_t code = 0;
  std::uint64_t automorphisms = 1;
};

// Whether this build has nauty.
bool have_nauty();

// The most nodes canonical_form() takes: 8 with nauty (codes of 64 bits),
// 6 without (n! relabellings per graph).
int max_canonical_nodes();

// By nauty when it is built in, else by every relabelling.
// Time complexity: small for n <= 8 with nauty; O(n! n^2) without.
canonical_code canonical_form(int n, std::uint64_t code);

// nauty keeps work space for each thread that used it, lost when the thread
// ends: a thread frees its own with this before it ends (nothing without
// nauty).
void release_canonical_workspace();

// The smallest code over all n! relabellings (n <= 8; slow beyond 6).
canonical_code canonical_by_relabelling(int n, std::uint64_t code);

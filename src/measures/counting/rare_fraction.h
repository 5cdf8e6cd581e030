// The share of a kind of graph among the samples at weight 1, with an
// interval that holds when the kind is rare: the Wilson score interval over
// the samples' effective number, and with no hit at all the bound below
// which a kind would have been missed with probability 2.5% or more.
#pragma once

struct fraction_interval {
  double fraction = 0;
  double low = 0;
  double high = 1;
  double hits = 0;
  double draws = 0;
  double effective = 0;  // the effective number of draws the interval used
};

// `hits` of `draws` samples worth `effective` independent draws
// (0 < effective <= draws).
fraction_interval rare_fraction(double hits, double draws, double effective);

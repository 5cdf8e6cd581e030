#!/usr/bin/env python3
"""Turns the JSON output of validity_bench, chain_bench, bounded_bench and
chains_bench into the tables of docs/performance.md: time per call or iteration, and
ratios measured in the same run.

  report.py FILE.json ... [--old OLD.json ...]

The files after --old are chain_bench's output from an older build of the
same benchmark source, run beside the new one: its times join the table of
typical and trapped states."""
import json
import math
import sys


def times(paths):
    result = {}
    for path in paths:
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                family, n = b["name"].split("/")[:2]
                scale = {"ns": 1.0, "us": 1e3, "ms": 1e6}[b["time_unit"]]
                result[(family, int(n))] = b["cpu_time"] * scale
    return result


def chains(paths):
    """(n, K) -> iterations per second of K chains together."""
    result = {}
    for path in paths:
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                parts = b["name"].split("/")
                if parts[0] == "BM_chains":
                    result[(int(parts[1]), int(parts[2]))] = b["items_per_second"]
    return result


def chains_table(c):
    print("| n | chains K | iterations per second | vs one chain | per chain, vs one chain |")
    print("|---|---|---|---|---|")
    for (n, k), rate in sorted(c.items()):
        one = c[(n, 1)]
        print(f"| {n} | {k} | {rate / 1e6:,.2f} M | {rate / one:.2f}x | {rate / one / k:.2f} |")


def walk_table(t, old):
    """Typical and trapped states side by side, each against its own floor."""
    sizes = sorted({n for (f, n) in t if f in ("BM_typical_packed", "BM_trapped_packed")})
    print("| n | typical: packed | floor | packed / floor | reference | old code | old / floor "
          "| trapped: packed | floor | packed / floor | reference | old code |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")

    def ns(v):
        return f"{v:,.0f} ns" if v is not None else "-"

    def ratio(a, b):
        return f"{a / b:.1f}" if a is not None and b is not None else "-"

    for n in sizes:
        row = [str(n)]
        for kind in ("typical", "trapped"):
            fast = t.get((f"BM_{kind}_packed", n))
            floor = t.get((f"BM_{kind}_floor", n))
            ref = t.get((f"BM_{kind}_reference", n))
            was = old.get((f"BM_{kind}_packed", n))
            row += [ns(fast), ns(floor), ratio(fast, floor), ns(ref), ns(was)]
            if kind == "typical":
                row.append(ratio(was, old.get((f"BM_{kind}_floor", n))))
        print("| " + " | ".join(row) + " |")
    for kind in ("typical", "trapped"):
        for name, table in (("packed engine", t), ("old code", old)):
            a, b = table.get((f"BM_{kind}_packed", 100)), table.get((f"BM_{kind}_packed", 500))
            if a and b:
                growth = math.log(b / a) / math.log(5)
                print(f"\n{kind} states, {name}: from 100 to 500 nodes the time per iteration "
                      f"grows as n^{growth:.2f}")


def main():
    args = sys.argv[1:]
    old_paths = args[args.index("--old") + 1:] if "--old" in args else []
    if "--old" in args:
        args = args[:args.index("--old")]
    old = times(old_paths)
    if any(f in ("BM_typical_packed", "BM_trapped_packed") for (f, n) in times(args)):
        walk_table(times(args), old)
        print()
    sys.argv = [sys.argv[0]] + args
    c = chains(sys.argv[1:])
    if c:
        chains_table(c)
        print()
    t = times(sys.argv[1:])
    t = {key: v for key, v in t.items() if key[0] != "BM_chains"}
    if not t:
        return
    sizes = sorted({n for (f, n) in t if f == "BM_validity_packed"})
    if sizes:
        print("| n | reference test | packed test | packed vs reference |")
        print("|---|---|---|---|")
        for n in sizes:
            ref, fast = t.get(("BM_validity_reference", n)), t[("BM_validity_packed", n)]
            print(f"| {n} | {ref:,.0f} ns | {fast:,.0f} ns | {ref / fast:,.1f}x |")
        print()
    sizes = sorted({n for (f, n) in t if f == "BM_bounded_packed"})
    if sizes:
        print("| n | packed, --max-degree 4 | floor | packed / floor | vs the smallest n | n vs the smallest n |")
        print("|---|---|---|---|---|---|")
        first = t[("BM_bounded_packed", sizes[0])]
        for n in sizes:
            fast, floor = t[("BM_bounded_packed", n)], t[("BM_bounded_floor", n)]
            print(f"| {n} | {fast:,.0f} ns | {floor:,.0f} ns | {fast / floor:.1f} | "
                  f"{fast / first:.2f}x | {n / sizes[0]:.0f}x |")
        print()
    sizes = sorted({n for (f, n) in t if f == "BM_chain_packed"})
    if not sizes:
        return
    print("| n | packed | reference | floor | packed vs reference | packed / floor |")
    print("|---|---|---|---|---|---|")
    for n in sizes:
        fast = t[("BM_chain_packed", n)]
        floor = t[("BM_chain_floor", n)]
        ref = t.get(("BM_chain_reference", n))
        ref_text = f"{ref:,.0f} ns" if ref else "-"
        ratio = f"{ref / fast:,.1f}x" if ref else "-"
        print(f"| {n} | {fast:,.0f} ns | {ref_text} | {floor:,.0f} ns | {ratio} | {fast / floor:.1f} |")
    if ("BM_chain_packed", 100) in t and ("BM_chain_packed", 500) in t:
        growth = math.log(t[("BM_chain_packed", 500)] / t[("BM_chain_packed", 100)]) / math.log(5)
        print(f"\nfrom 100 to 500 nodes the packed engine's time per iteration grows as n^{growth:.2f}")


if __name__ == "__main__":
    main()

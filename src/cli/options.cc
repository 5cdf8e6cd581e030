/*
 * Builds the usage and the help text of a program from its program_page, and looks up single
 * options and arguments in it. usage_options gathers pointers to the options that belong in the
 * usage; usage_text nests and wraps them, and accepted_options copies them for the command-line
 * reader, so both work from one list. help_text starts with that usage and lays out each part in
 * turn, with entry placing a term beside its help. Pointers and references given out lead into the
 * page's tables, which must outlive them.
 */
#include "cli/options.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Usage lines stay within this width, help lines within the other.
constexpr std::size_t usage_width = 78;
constexpr std::size_t help_width = 79;

// Every option the usage shows, in the page's order.
std::vector<const option_spec*> usage_options(const program_page& page) {
  std::vector<const option_spec*> all;
  for (const help_part& part : page.parts) {
    if ((part.kind != part_kind::options && part.kind != part_kind::folded) || !part.in_usage) {
      continue;
    }
    for (const option_spec& o : part.options) all.push_back(&o);
  }
  return all;
}

// "--chains K [--threads T] | --chain I": the option, those it holds and
// the choices offered instead of it.
std::string usage_term(const option_spec& o, const std::vector<const option_spec*>& all) {
  // What the option holds comes before its alternatives, so --replicas gives --replicas R
  // [--min-weight W] | --ladder LIST. Each option found is expanded the same way; the links must
  // form no circle and no name may be empty, or the recursion would not end.
  std::string term = option_term(o);
  for (const option_spec* c : all) {
    if (c->under == o.name) term.append(" [").append(usage_term(*c, all)).append("]");
  }
  for (const option_spec* c : all) {
    if (c->instead_of == o.name) term.append(" | ").append(usage_term(*c, all));
  }
  return term;
}

}  // namespace

std::string option_term(const option_spec& o) {
  std::string term(o.name);
  if (!o.value_name.empty()) term.append(" ").append(o.value_name);
  return term;
}

namespace {

const option_spec* find_in(std::span<const option_spec> table, std::string_view name) {
  const auto at = std::find_if(table.begin(), table.end(),
                               [&](const option_spec& o) { return o.name == name; });
  return at == table.end() ? nullptr : &*at;
}

}  // namespace

const option_spec& table_option(std::span<const option_spec> table, std::string_view name) {
  if (const option_spec* o = find_in(table, name)) return *o;
  throw std::logic_error("no option " + std::string(name) + " in the table");
}

// Unlike usage_options this ignores in_usage, so --help and --version are found too; the first
// part that holds the name wins.
const option_spec& page_option(const program_page& page, std::string_view name) {
  for (const help_part& part : page.parts) {
    if (part.kind != part_kind::options && part.kind != part_kind::folded) continue;
    if (const option_spec* o = find_in(part.options, name)) return *o;
  }
  throw std::logic_error(std::string(page.program) + " has no option " + std::string(name));
}

const help_item& page_argument(const program_page& page, std::string_view term) {
  for (const help_part& part : page.parts) {
    if (part.kind != part_kind::items) continue;
    for (const help_item& i : part.items) {
      if (i.term == term) return i;
    }
  }
  throw std::logic_error(std::string(page.program) + " has no argument " + std::string(term));
}

std::vector<option_spec> accepted_options(const program_page& page) {
  std::vector<option_spec> accepted;
  for (const option_spec* o : usage_options(page)) accepted.push_back(*o);
  return accepted;
}

std::string usage_text(const program_page& page) {
  const std::string head = "usage: " + std::string(page.program) + " ";
  const std::string indent(head.size(), ' ');
  std::vector<std::string> lines{head};
  const std::vector<const option_spec*> all = usage_options(page);
  const auto add = [&](const std::string& word) {
    std::string& line = lines.back();
    // Only the opening line can still be as long as head, which ends in its own blank; a wrapped
    // line starts with a word already on it.
    const bool first = line.size() == head.size();
    if (!first && line.size() + 1 + word.size() > usage_width) {
      // This push_back can move the strings and leave the reference line dangling, so line is not
      // used after it.
      lines.push_back(indent + word);
    } else {
      if (!first) line += ' ';
      line += word;
    }
  };
  for (const option_spec* o : all) {
    // An option with under or instead_of set is already written inside another's term. Both must
    // name an option of the same page, or the option would be accepted but missing from the usage.
    if (o->under.empty() && o->instead_of.empty()) {
      std::string term = "[";
      term.append(usage_term(*o, all)).append("]");
      add(term);
    }
  }
  // After many lines of options the arguments stand on their own line,
  // where they are seen.
  if (lines.size() > 2) {
    lines.push_back(indent + std::string(page.arguments));
  } else {
    add(std::string(page.arguments));
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<std::string_view> help_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0;;) {
    // On the last line find gives npos, which min turns into the end of the text. An empty text
    // thus yields one empty line, and entry can rely on lines[0].
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    if (end == text.size()) break;
    at = end + 1;
  }
  return lines;
}

namespace {

// "  --seed S    seed of the ...", the help at `column` (two blanks after
// a longer term), or on the lines below a term too long to share a line.
std::string entry(std::string_view term, std::string_view help, int column) {
  const auto col = static_cast<std::size_t>(column);
  const std::vector<std::string_view> lines = help_lines(help);
  std::string head = "  ";
  head += term;
  std::string text;
  std::size_t from = 0;
  if (head.size() < col) head.resize(col, ' ');
  else head += "  ";
  if (head.size() + lines[0].size() > help_width) {
    text = "  ";
    text.append(term).append("\n");
  } else {
    text = head + std::string(lines[0]) + "\n";
    from = 1;
  }
  for (std::size_t k = from; k < lines.size(); ++k) {
    text += std::string(col, ' ') + std::string(lines[k]) + "\n";
  }
  return text;
}

}  // namespace

std::string help_text(const program_page& page) {
  std::string text = usage_text(page);
  for (const help_part& part : page.parts) {
    switch (part.kind) {
      case part_kind::blank:
        text += "\n";
        break;
      case part_kind::text:
      case part_kind::heading:
        // A text of several lines carries its inner breaks itself; only the last one is added
        // here.
        text += std::string(part.text) + "\n";
        break;
      case part_kind::options:
        for (const option_spec& o : part.options) text += entry(option_term(o), o.help, part.column);
        break;
      case part_kind::folded: {
        std::string terms;
        for (const option_spec& o : part.options) {
          if (!terms.empty()) terms += ", ";
          terms += option_term(o);
        }
        text += entry(terms, part.text, part.column);
        break;
      }
      case part_kind::items:
        for (const help_item& i : part.items) text += entry(i.term, i.help, part.column);
        break;
    }
  }
  return text;
}

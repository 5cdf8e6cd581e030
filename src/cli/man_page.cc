#include "cli/man_page.h"

#include <cctype>

#include "cli/command_line.h"
#include "cli/pages.h"

namespace {

// Text as roff prints it: a backslash and a minus (every '-', so that
// options copied from the page work) escaped, and a line that would read
// as a request made plain.
std::string roff(std::string_view text) {
  std::string out;
  if (text.starts_with('.') || text.starts_with('\'')) out = "\\&";
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// Help lines as a man page body: unindented lines filled into paragraphs,
// indented ones (examples, lists) kept line for line.
std::string body(std::string_view help) {
  std::string out;
  bool kept = false;
  for (const std::string_view line : help_lines(help)) {
    const bool indented = line.starts_with(' ');
    if (indented != kept) out += indented ? ".nf\n" : ".fi\n";
    kept = indented;
    out += roff(line) + "\n";
  }
  if (kept) out += ".fi\n";
  return out;
}

std::string option_term_roff(const option_spec& o) {
  std::string term = "\\fB";
  term.append(roff(o.name)).append("\\fR");
  if (!o.value_name.empty()) term.append(" \\fI").append(roff(o.value_name)).append("\\fR");
  return term;
}

std::string joined(std::string_view text) {
  std::string out;
  for (const std::string_view line : help_lines(text)) {
    if (!out.empty()) out += ' ';
    out += line;
  }
  return out;
}

// "options (anywhere ...; -- ends them):" as the section OPTIONS (or a
// subsection named by the words before the parenthesis), followed by what
// the parenthesis says, as a sentence of its own.
std::string heading(const help_part& part) {
  std::string title = joined(part.text);
  if (title.ends_with(':')) title.pop_back();
  std::string note;
  const std::size_t open = title.find(" (");
  if (open != std::string::npos && title.ends_with(')')) {
    note = title.substr(open + 2, title.size() - open - 3);
    note[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
    title.resize(open);
  }
  std::string out;
  if (part.man_section.empty()) {
    out.append(".SS\n").append(roff(title)).append("\n");
  } else {
    out.append(".SH ").append(part.man_section).append("\n");
  }
  if (!note.empty()) out.append(".PP\n").append(roff(note)).append(".\n");
  return out;
}

std::string part_text(const help_part& part) {
  std::string out;
  switch (part.kind) {
    case part_kind::blank:
      break;
    case part_kind::text:
      out.append(".PP\n").append(body(part.text));
      break;
    case part_kind::heading:
      out = heading(part);
      break;
    case part_kind::options:
      for (const option_spec& o : part.options) {
        out.append(".TP\n").append(option_term_roff(o)).append("\n").append(body(o.help));
      }
      break;
    case part_kind::folded: {
      out = ".TP\n";
      for (const option_spec& o : part.options) {
        if (&o != part.options.data()) out += ", ";
        out += option_term_roff(o);
      }
      out.append("\n").append(body(part.text));
      break;
    }
    case part_kind::items:
      for (const help_item& i : part.items) {
        out.append(".TP\n\\fB").append(roff(i.term)).append("\\fR\n").append(body(i.help));
      }
      break;
  }
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string man_page(const program_page& page) {
  std::string out = ".TH ";
  out.append(roff(upper(page.program))).append(" 1 \"\" \"");
  out.append(roff(version_line("ombrel"))).append("\" \"User Commands\"\n");
  // Ragged right and no hyphens: options and file names read as typed.
  out.append(".ad l\n.nh\n");
  out.append(".SH NAME\n").append(roff(page.program)).append(" \\- ");
  out.append(roff(page.summary)).append("\n");
  // The usage without its "usage: ", the program's name in bold.
  out += ".SH SYNOPSIS\n.nf\n";
  const std::string usage = usage_text(page);
  const std::size_t cut = std::string_view("usage: ").size();
  for (const std::string_view line : help_lines(usage)) {
    if (line.empty()) continue;
    std::string_view rest = line.substr(cut);
    if (line.starts_with("usage: ")) {
      rest.remove_prefix(page.program.size());
      out.append("\\fB").append(roff(page.program)).append("\\fR").append(roff(rest)).append("\n");
    } else {
      out += roff(rest) + "\n";
    }
  }
  out += ".fi\n.SH DESCRIPTION\n";
  for (const help_part& part : page.parts) out += part_text(part);
  out += ".SH SEE ALSO\n";
  std::string others;
  for (const program_page* p : all_pages()) {
    if (p->program == page.program) continue;
    if (!others.empty()) others += ",\n";
    others.append("\\fB").append(roff(p->program)).append("\\fR(1)");
  }
  out += others + "\n";
  return out;
}

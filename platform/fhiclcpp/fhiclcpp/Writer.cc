/*
 * Builds configuration text by walking a Value tree recursively and appending to one string passed
 * down by reference. Two public entry points start at the members of a table, so the outermost
 * braces are left out. Each layout has a pair of functions that call each other, one for a value
 * and one for a table's members, and both layouts share atom() for anything that is neither table
 * nor sequence.
 */
#include "fhiclcpp/Writer.h"

namespace fhicl::detail {

// Backslashes are escaped as well as quotes, so a backslash followed by n in s comes out as two
// backslashes and n, distinct from an escaped newline. Other bytes are copied unchanged.
std::string quote(std::string const& s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

namespace {

// Numbers and complex numbers are copied in their stored written form, so 0x10 stays 0x10 and no
// digits are lost. Tables and sequences add nothing here; callers handle them first.
void atom(Value const& v, std::string& out) {
  switch (v.kind()) {
    case Value::Kind::nil:
      out += "nil";
      break;
    case Value::Kind::boolean:
      out += v.boolean() ? "true" : "false";
      break;
    case Value::Kind::number:
    case Value::Kind::complex:
      out += v.text();
      break;
    case Value::Kind::string:
      out += quote(v.text());
      break;
    default:
      break;
  }
}

void compact(Value const& v, std::string& out);

void compactMembers(Value const& table, std::string& out) {
  bool first = true;
  for (auto const& e : table.members()) {
    if (!first) out += ' ';
    first = false;
    out += e.name;
    out += ':';
    compact(e.value, out);
  }
}

void compact(Value const& v, std::string& out) {
  if (v.isTable()) {
    out += '{';
    compactMembers(v, out);
    out += '}';
  } else if (v.isSequence()) {
    out += '[';
    for (std::size_t i = 0; i < v.items().size(); ++i) {
      if (i) out += ',';
      compact(v.items()[i], out);
    }
    out += ']';
  } else {
    atom(v, out);
  }
}

void indent(int level, std::string& out) {
  out.append(static_cast<std::size_t>(level) * 2, ' ');
}

// True for an empty sequence too, which therefore prints as [] on one line. The one-line branch of
// indented() relies on this test, because it passes items straight to atom().
bool flat(Value const& seq) {
  for (auto const& item : seq.items())
    if (item.isTable() || item.isSequence()) return false;
  return true;
}

void indented(Value const& v, int level, std::string& out);

void indentedMembers(Value const& table, int level, std::string& out) {
  for (auto const& e : table.members()) {
    indent(level, out);
    out += e.name;
    out += ": ";
    // The value gets the same level as its name: a table or nested sequence indents its own
    // contents one step deeper and puts its closing bracket back under the name.
    indented(e.value, level, out);
    out += '\n';
  }
}

// Writes v starting mid-line at nesting `level`; ends without a newline.
void indented(Value const& v, int level, std::string& out) {
  if (v.isTable()) {
    if (v.members().empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    indentedMembers(v, level + 1, out);
    indent(level, out);
    out += '}';
  } else if (v.isSequence() && !flat(v)) {
    out += "[\n";
    for (std::size_t i = 0; i < v.items().size(); ++i) {
      indent(level + 1, out);
      indented(v.items()[i], level + 1, out);
      // The last item gets no comma, only the line break that the closing bracket needs.
      out += i + 1 < v.items().size() ? ",\n" : "\n";
    }
    indent(level, out);
    out += ']';
  } else if (v.isSequence()) {
    out += '[';
    for (std::size_t i = 0; i < v.items().size(); ++i) {
      if (i) out += ", ";
      atom(v.items()[i], out);
    }
    out += ']';
  } else {
    atom(v, out);
  }
}

}  // namespace

std::string writeCompact(Value const& table) {
  std::string out;
  compactMembers(table, out);
  return out;
}

std::string writeIndented(Value const& table) {
  std::string out;
  indentedMembers(table, 0, out);
  return out;
}

}  // namespace fhicl::detail

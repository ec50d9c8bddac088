/*
 * Builds JSON by appending to one string and places the commas itself. Keys and values first pass
 * through separate(), which decides from a stack with one flag per open object or array whether a
 * comma is due. Callers must close what they open, in order, and follow each key with exactly one
 * value.
 */
#include "JsonWriter.hh"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "TObject.h"

namespace tarn::rootlayer {

namespace {

template <class T>
void appendNumber(std::string& out, T v) {
  char buf[64];
  // Gives the shortest text that reads back as the same value, whatever the locale.
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

template <class F>
void appendFloating(std::string& out, F v) {
  // JSON has no NaN or infinity. NaN becomes null, and 2e308 is beyond the range of a double, so
  // JavaScript reads it as Infinity.
  if (std::isnan(v)) {
    out += "null";
  } else if (std::isinf(v)) {
    out += v < 0 ? "-2e308" : "2e308";
  } else {
    appendNumber(out, v);
  }
}

}  // namespace

// In {"a":1,"b":2} the comma is written before the key "b". The value after a key gets none, and
// neither does a value outside any container.
void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasValue_.empty()) {
    if (hasValue_.back()) out_ += ',';
    hasValue_.back() = true;
  }
}

void JsonWriter::beginObject() {
  separate();
  out_ += '{';
  hasValue_.push_back(false);
}

void JsonWriter::endObject() {
  out_ += '}';
  hasValue_.pop_back();
}

void JsonWriter::beginArray() {
  separate();
  out_ += '[';
  hasValue_.push_back(false);
}

void JsonWriter::endArray() {
  out_ += ']';
  hasValue_.pop_back();
}

void JsonWriter::key(std::string_view name) {
  separate();
  appendQuoted(out_, name);
  out_ += ':';
  afterKey_ = true;
}

void JsonWriter::value(double v) {
  separate();
  appendFloating(out_, v);
}

void JsonWriter::value(float v) {
  separate();
  appendFloating(out_, v);
}

void JsonWriter::value(int v) {
  separate();
  appendNumber(out_, v);
}

void JsonWriter::value(unsigned v) {
  separate();
  appendNumber(out_, v);
}

void JsonWriter::value(long long v) {
  separate();
  appendNumber(out_, v);
}

void JsonWriter::value(bool v) {
  separate();
  out_ += v ? "true" : "false";
}

void JsonWriter::value(std::string_view v) {
  separate();
  appendQuoted(out_, v);
}

void JsonWriter::null() {
  separate();
  out_ += "null";
}

// The text is not checked or escaped; it must be one complete JSON value.
void JsonWriter::raw(std::string_view json) {
  separate();
  out_ += json;
}

void JsonWriter::object(const TObject* obj) {
  if (obj == nullptr) {
    null();
  } else {
    obj->WriteJSON(*this);
  }
}

void JsonWriter::emptyArray(std::string_view name) {
  key(name);
  beginArray();
  endArray();
}

// Leaves the object open for more fields; the caller ends it with endObject().
void JsonWriter::beginTyped(std::string_view typeName) {
  beginObject();
  field("_typename", typeName);
}

void JsonWriter::appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters; they are
    // copied unchanged.
    unsigned char u = static_cast<unsigned char>(c);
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
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", u);
          out += buf;
        } else if (c == '<' || c == '>' || c == '&') {
          // Escaped so that the text stays inert even if pasted into HTML.
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace tarn::rootlayer

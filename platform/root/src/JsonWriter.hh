// JsonWriter: builds compact JSON text for the ROOT JSON form of objects.
// Callers open and close objects and arrays in matching pairs and give a key
// before every value inside an object; commas are placed by the writer.
// Numbers: integers exactly, doubles and floats in their shortest round-trip
// form, ±infinity as ±2e308 and NaN as null (ROOT's TBufferJSON convention).
#ifndef tarn_rootlayer_JsonWriter_hh
#define tarn_rootlayer_JsonWriter_hh

#include <string>
#include <string_view>
#include <vector>

class TObject;

namespace tarn::rootlayer {

class JsonWriter {
 public:
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The key of the next value inside an object.
  void key(std::string_view name);

  void value(double v);
  void value(float v);
  void value(int v);
  void value(unsigned v);
  void value(long long v);
  void value(bool v);
  void value(std::string_view v);
  void value(const char* v) { value(std::string_view(v ? v : "")); }
  void null();
  // Inserts already formed JSON as one value.
  void raw(std::string_view json);
  // Writes obj in ROOT's JSON form, or null.
  void object(const TObject* obj);

  // key + value in one call.
  template <class T>
  void field(std::string_view name, T const& v) {
    key(name);
    value(v);
  }
  // key + array of numbers.
  template <class T>
  void array(std::string_view name, std::vector<T> const& values) {
    key(name);
    beginArray();
    for (T const& v : values) value(v);
    endArray();
  }
  // key + empty array.
  void emptyArray(std::string_view name);
  // "_typename" of a new object: opens the object and writes the type.
  void beginTyped(std::string_view typeName);

  std::string const& str() const { return out_; }
  std::string take() { return std::move(out_); }

  // Appends `text` as a quoted JSON string with every needed escape.
  static void appendQuoted(std::string& out, std::string_view text);

 private:
  void separate();

  std::string out_;
  // One entry per open object/array: whether a value was written in it.
  std::vector<bool> hasValue_;
  bool afterKey_ = false;
};

}  // namespace tarn::rootlayer

#endif

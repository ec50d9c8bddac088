// art::FileNamePattern: the name of an output file with fields that are
// filled in for each file a job writes:
//   %#  the sequence number of the file in the job, from 1
//   %r  the run of the first event or boundary in the file
//   %s  the subrun of the first event or boundary in the file
//   %%  a literal %
// A width between the % and the letter (%06r, %3#) pads the number with
// zeros to that many digits; a larger number keeps all its digits. Fields
// stand in the file's own name only, never in its directory part, so that
// every name a pattern gives lies in one directory, known when the job
// starts (the check that no output is an input relies on that).
#ifndef art_Utilities_FileNamePattern_h
#define art_Utilities_FileNamePattern_h

#include <cstdint>
#include <string>
#include <vector>

namespace art {

class FileNamePattern {
 public:
  // The numbers a file's name is made from.
  struct Values {
    std::uint64_t sequence = 1;
    std::uint32_t run = 0;
    std::uint32_t subRun = 0;
  };

  // Parses text; key is the configuration key it was read from, for
  // messages. Throws cet::exception "Configuration" naming key and text for
  // an empty text or file name (text ending in '/'), an unknown % sequence
  // or a % at the end, a width of more than kMaxWidth digits, or a field in
  // the directory part.
  FileNamePattern(std::string text, std::string key);

  static constexpr unsigned kMaxWidth = 20;

  std::string const& text() const { return text_; }
  std::string const& key() const { return key_; }
  // Whether the pattern has the field '#', 'r' or 's'.
  bool uses(char field) const;
  // Whether the pattern has no field: every file gets the same name.
  bool fixed() const;
  // The directory part of the pattern ("%%" read as "%"), up to and with its
  // last '/'; empty for a name in the current directory.
  std::string const& directory() const { return directory_; }

  // The name of the file with these values: the directory part, then the
  // file name with its fields filled in.
  std::string name(Values const& v) const;
  // Whether some values give a name whose file-name part (after the
  // directory part) is fileName.
  bool couldName(std::string const& fileName) const;

 private:
  struct Token {
    char field;           // '#', 'r', 's', or 0 for literal text
    std::string literal;  // for field 0
    unsigned width;       // for fields: pad to this many digits
  };

  std::vector<Token> parse(std::string const& part) const;
  [[noreturn]] void refuse(std::string const& why) const;
  bool matchFrom(std::size_t token, std::string const& s, std::size_t pos) const;

  std::string text_;
  std::string key_;
  std::string directory_;
  std::vector<Token> tokens_;  // of the file-name part
};

}  // namespace art

#endif

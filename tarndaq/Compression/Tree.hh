// The nodes of a Huffman code tree: Leaf (a symbol and its count) and Branch
// (two children, reached by a 0 and a 1 bit). A branch does not own its
// children; the owner of all nodes (HuffmanTable) must outlive every walk.
#ifndef tarndaq_Compression_Tree_hh
#define tarndaq_Compression_Tree_hh

#include "tarndaq/Compression/SymTable.hh"

#include <cstdint>
#include <ostream>

namespace tarn {

// Longest code a table row can carry.
constexpr uint64_t max_code_bits = 63;

class Node {
 public:
  typedef uint64_t data_type;

  virtual ~Node() = default;
  // The node's weight: a symbol's count, or the sum of a subtree's counts.
  virtual data_type count() const = 0;
  // Appends one table-form row per leaf below this node to store; bit_count
  // and bit_register are the code of the path to this node. Throws
  // cet::exception "HuffmanTable" when a code would be longer than 63 bits.
  virtual void traverse(data_type bit_count, data_type bit_register, SymTable& store) const = 0;
  // Writes this node and its subtree, for inspection.
  virtual void print(std::ostream& ost) const = 0;
};

class Leaf : public Node {
 public:
  // A symbol with a non-zero count; throws cet::exception "HuffmanTable"
  // (check "cnt != 0") for a zero count.
  Leaf(data_type count, data_type sym);

  data_type count() const override { return count_; }
  // Appends the row (symbol, bit_register, bit_count).
  void traverse(data_type bit_count, data_type bit_register, SymTable& store) const override;
  // "L (<address>) [<count>] <symbol>\n".
  void print(std::ostream& ost) const override;

  data_type sym() const { return sym_; }

 private:
  data_type count_;
  data_type sym_;
};

class Branch : public Node {
 public:
  // Joins left (the 0 bit) and right (the 1 bit), which must be non-null and
  // outlive the branch. Throws cet::exception "HuffmanTable" when the sum of
  // their counts does not fit 64 bits.
  Branch(Node const* left, Node const* right);

  data_type count() const override { return count_; }
  // Walks the left subtree with a 0 bit appended, then the right with a 1 bit.
  void traverse(data_type bit_count, data_type bit_register, SymTable& store) const override;
  // "B (<address>) [<count>] <left> <right>]\n", then both subtrees.
  void print(std::ostream& ost) const override;

  Node const* left() const { return left_; }
  Node const* right() const { return right_; }

 private:
  data_type count_;
  Node const* left_;
  Node const* right_;
};

}  // namespace tarn

#endif

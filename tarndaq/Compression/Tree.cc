/*
 * Turns a tree of weighted symbols into table rows by walking it from the top, adding one bit to
 * the code at each branch and emitting a row at each leaf. Weights are summed once, when a branch
 * is built, so children must be complete before their parent. Rows come out in left-to-right leaf
 * order, not in symbol order.
 */
#include "tarndaq/Compression/Tree.hh"

#include "cetlib/exception.h"

namespace tarn {

Leaf::Leaf(data_type count, data_type sym) : count_(count), sym_(sym) {
  if (!(count != 0))
    throw cet::exception("HuffmanTable")
        << "check \"cnt != 0\" failed: symbol " << sym << " has a zero count";
}

void Leaf::traverse(data_type bit_count, data_type bit_register, SymTable& store) const {
  store.emplace_back(sym_, bit_register, bit_count);
}

void Leaf::print(std::ostream& ost) const {
  ost << "L (" << static_cast<void const*>(this) << ") [" << count_ << "] " << sym_ << "\n";
}

Branch::Branch(Node const* left, Node const* right)
    : count_(left->count() + right->count()), left_(left), right_(right) {
  // An unsigned sum that overflows wraps to less than either operand, so comparing with one side
  // is enough.
  if (count_ < left->count())
    throw cet::exception("HuffmanTable") << "counts " << left->count() << " and " << right->count()
                                         << " add up to more than a 64-bit count can hold";
}

void Branch::traverse(data_type bit_count, data_type bit_register, SymTable& store) const {
  // Checked before going down: from depth 62 the children get 63 bits and pass, while from depth
  // 63 the walk throws.
  if (bit_count + 1 > max_code_bits)
    throw cet::exception("HuffmanTable")
        << "a code would be longer than " << max_code_bits << " bits";
  // Doubling frees the lowest bit for the new branch: code 10 (2) becomes 100 (4) on the left and
  // 101 (5) on the right.
  left_->traverse(bit_count + 1, bit_register * 2, store);
  right_->traverse(bit_count + 1, bit_register * 2 + 1, store);
}

void Branch::print(std::ostream& ost) const {
  ost << "B (" << static_cast<void const*>(this) << ") [" << count_ << "] "
      << static_cast<void const*>(left_) << " " << static_cast<void const*>(right_) << "]\n";
  left_->print(ost);
  right_->print(ost);
}

}  // namespace tarn

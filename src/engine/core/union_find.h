// Union-find over indices in which every set's root is its smallest member: finding halves the
// path, joining keeps the smaller root. Parents are therefore always smaller than their
// children, so one pass in increasing order can number the sets by their first members.
// `parent(i)` gives a reference to the parent index of i, wherever the caller keeps it.
#pragma once

#include <utility>

namespace velmora {

template <typename Parent, typename Index>
Index unionRoot(Parent&& parent, Index i) {
    while (parent(i) != i) {
        parent(i) = parent(parent(i));
        i = parent(i);
    }
    return i;
}

// Joins the sets of a and b. Returns {kept root, root that joined it}; the two are equal when a
// and b were already in one set.
template <typename Parent, typename Index>
std::pair<Index, Index> unionJoin(Parent&& parent, Index a, Index b) {
    a = unionRoot(parent, a);
    b = unionRoot(parent, b);
    if (b < a) {
        std::swap(a, b);
    }
    parent(b) = a;
    return {a, b};
}

}  // namespace velmora

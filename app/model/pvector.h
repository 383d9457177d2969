/*
 * Keeps the elements in a tree of shared nodes, with all leaves at the same depth, so that a
 * changed copy can reuse the nodes it did not touch. Five bits of the index choose the child at
 * each inner node and the last five the slot in the leaf; m_shift holds the shift for the root and
 * thereby the depth. set and pushBack copy one path, while changes in the middle flatten the
 * elements and build a new tree with fromVector. The modifying methods are const and return the
 * new version, so a caller has to keep the result.
 */
#pragma once

#include <QtGlobal>

#include <cassert>
#include <iterator>
#include <memory>
#include <vector>

namespace Kasumiba {

// An immutable vector that shares structure between versions: replacing or appending one
// element copies only the path of 32-wide nodes that leads to it, so every version of a
// large document stays cheap to keep in the undo history.
template<typename T>
class PVector
{
    static constexpr int BITS = 5;
    static constexpr qsizetype WIDTH = qsizetype(1) << BITS;
    static constexpr qsizetype MASK = WIDTH - 1;

    // Leaves hold the elements, inner nodes their children; which one a node is follows from
    // its level, so each node carries a single vector.
    struct Leaf
    {
        std::vector<T> items;
    };
    struct Inner
    {
        // The pointers are untyped, yet each node is destroyed as its real type, because a
        // shared_ptr keeps the deleter it got from make_shared.
        std::vector<std::shared_ptr<const void>> children;
    };
    using NodeRef = std::shared_ptr<const void>;

public:
    PVector() = default;
    PVector(std::initializer_list<T> items)
        : PVector(fromVector(std::vector<T>(items)))
    {}

    // Builds from the bottom up: 100 items become leaves of 32, 32, 32 and 4 under one root with
    // shift 5. Only the last node of a level may be partly filled, which the index arithmetic
    // depends on.
    static PVector fromVector(std::vector<T> items)
    {
        PVector v;
        v.m_size = qsizetype(items.size());
        // An empty vector has no root. pushBack tests for that, and leafFor must not be called on
        // it.
        if (items.empty())
            return v;
        std::vector<NodeRef> level;
        for (size_t i = 0; i < items.size(); i += WIDTH) {
            auto leaf = std::make_shared<Leaf>();
            const size_t end = std::min(items.size(), i + size_t(WIDTH));
            leaf->items.reserve(end - i);
            for (size_t j = i; j < end; ++j)
                leaf->items.push_back(std::move(items[j]));
            level.push_back(std::move(leaf));
        }
        // Grows by BITS for each level above the leaves; up to 32 items the root is itself a leaf
        // and the shift stays 0.
        int shift = 0;
        while (level.size() > 1) {
            std::vector<NodeRef> up;
            for (size_t i = 0; i < level.size(); i += WIDTH) {
                auto inner = std::make_shared<Inner>();
                const size_t end = std::min(level.size(), i + size_t(WIDTH));
                inner->children.assign(level.begin() + qsizetype(i),
                                       level.begin() + qsizetype(end));
                up.push_back(std::move(inner));
            }
            level = std::move(up);
            shift += BITS;
        }
        v.m_root = std::move(level.front());
        v.m_shift = shift;
        return v;
    }

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    const T &at(qsizetype i) const
    {
        // The range is the caller's duty: the assert is gone in builds with NDEBUG.
        assert(i >= 0 && i < m_size);
        return leafFor(i)->items[size_t(i & MASK)];
    }
    const T &operator[](qsizetype i) const { return at(i); }
    // front and back need at least one element, as index 0 and index -1 are both out of range in
    // an empty vector.
    const T &front() const { return at(0); }
    const T &back() const { return at(m_size - 1); }

    PVector set(qsizetype i, T value) const
    {
        assert(i >= 0 && i < m_size);
        // The copy shares the root, so it costs the same for any size; then only the root has to
        // be swapped.
        PVector v = *this;
        v.m_root = setIn(m_root, m_shift, i, std::move(value));
        return v;
    }

    PVector pushBack(T value) const
    {
        PVector v = *this;
        if (!m_root) {
            auto leaf = std::make_shared<Leaf>();
            leaf->items.push_back(std::move(value));
            v.m_root = std::move(leaf);
            v.m_size = 1;
            return v;
        }
        // A tree with shift s holds 2^(s + 5) elements: 32 at shift 0, 1024 at shift 5. When the
        // 33rd arrives, the old root becomes child 0 and the new value gets a path of its own as
        // child 1.
        if (m_size == (qsizetype(1) << (m_shift + BITS))) {
            // The tree is full: grow one level.
            auto root = std::make_shared<Inner>();
            root->children.push_back(m_root);
            root->children.push_back(pathTo(m_shift, std::move(value)));
            v.m_root = std::move(root);
            v.m_shift = m_shift + BITS;
        } else {
            // The old size is the index of the new element, so its bits lead to the right edge of
            // the tree.
            v.m_root = appendIn(m_root, m_shift, m_size, std::move(value));
        }
        v.m_size = m_size + 1;
        return v;
    }

    // Insertion and removal in the middle rebuild the nodes; both are rare next to edits.
    PVector insert(qsizetype i, T value) const
    {
        assert(i >= 0 && i <= m_size);
        // At the end nothing has to move, so the old nodes stay shared. Anywhere else the later
        // elements shift by one place and the tree is built anew.
        if (i == m_size)
            return pushBack(std::move(value));
        std::vector<T> items = toVector();
        items.insert(items.begin() + i, std::move(value));
        return fromVector(std::move(items));
    }

    // Removing the last element rebuilds the tree too; removing the only one gives an empty vector
    // without a root.
    PVector erase(qsizetype i) const
    {
        assert(i >= 0 && i < m_size);
        std::vector<T> items = toVector();
        items.erase(items.begin() + i);
        return fromVector(std::move(items));
    }

    template<typename Pred>
    PVector removeIf(Pred pred) const
    {
        std::vector<T> items;
        items.reserve(size_t(m_size));
        bool removed = false;
        for (const T &item : *this) {
            if (pred(item))
                removed = true;
            else
                items.push_back(item);
        }
        // If nothing matched, the same nodes come back, so isSameAs shows that nothing changed.
        // RecordList::removedIf uses this to keep its lookup index.
        return removed ? fromVector(std::move(items)) : *this;
    }

    std::vector<T> toVector() const
    {
        std::vector<T> items;
        items.reserve(size_t(m_size));
        for (const T &item : *this)
            items.push_back(item);
        return items;
    }

    // Same version: the very same nodes, not merely equal content.
    bool isSameAs(const PVector &other) const
    {
        // Two empty vectors count as the same version, since both have a null root and size 0.
        return m_root == other.m_root && m_size == other.m_size;
    }

    // Walks a leaf by pointer and goes down from the root again only when that leaf ends. It holds
    // a plain pointer to the vector, which must therefore outlive it and stay in place.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T *;
        using reference = const T &;

        const_iterator() = default;
        reference operator*() const { return *m_item; }
        pointer operator->() const { return m_item; }
        const_iterator &operator++()
        {
            ++m_index;
            ++m_item;
            // The index has already moved on, so load finds the next leaf or, after the last
            // element, clears both pointers.
            if (m_item == m_leafEnd)
                load();
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        // Only the positions are compared, so both iterators must belong to the same vector.
        bool operator==(const const_iterator &o) const { return m_index == o.m_index; }
        bool operator!=(const const_iterator &o) const { return m_index != o.m_index; }

    private:
        friend class PVector;
        const_iterator(const PVector *v, qsizetype index)
            : m_vector(v)
            , m_index(index)
        {
            load();
        }
        void load()
        {
            // The end position has no leaf to point into. This test also keeps an empty vector
            // from going down through its null root.
            if (m_index >= m_vector->m_size) {
                m_item = m_leafEnd = nullptr;
                return;
            }
            const Leaf *leaf = m_vector->leafFor(m_index);
            m_item = leaf->items.data() + (m_index & MASK);
            m_leafEnd = leaf->items.data() + leaf->items.size();
        }
        const PVector *m_vector = nullptr;
        qsizetype m_index = 0;
        const T *m_item = nullptr;
        const T *m_leafEnd = nullptr;
    };

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_size); }

private:
    const Leaf *leafFor(qsizetype i) const
    {
        const void *node = m_root.get();
        // With shift 5, index 1000 takes child 1000 >> 5 = 31, and the caller then takes slot 1000
        // & 31 = 8. With shift 0 the loop does not run and the root is the leaf.
        for (int shift = m_shift; shift > 0; shift -= BITS)
            node = static_cast<const Inner *>(node)->children[size_t((i >> shift) & MASK)].get();
        return static_cast<const Leaf *>(node);
    }

    // Copies each node on the way to the element. Copying an inner node copies only pointers, so
    // the siblings stay shared with the old version.
    static NodeRef setIn(const NodeRef &node, int shift, qsizetype i, T value)
    {
        if (shift == 0) {
            auto copy = std::make_shared<Leaf>(*static_cast<const Leaf *>(node.get()));
            copy->items[size_t(i & MASK)] = std::move(value);
            return copy;
        }
        auto copy = std::make_shared<Inner>(*static_cast<const Inner *>(node.get()));
        // The reference points into the fresh copy, so assigning to it leaves the old node as it
        // was.
        NodeRef &child = copy->children[size_t((i >> shift) & MASK)];
        child = setIn(child, shift - BITS, i, std::move(value));
        return copy;
    }

    // Wraps one value in single-child nodes so that its leaf lies as deep as the others: shift 10
    // gives a leaf below two inner nodes.
    static NodeRef pathTo(int shift, T value)
    {
        auto leaf = std::make_shared<Leaf>();
        leaf->items.push_back(std::move(value));
        NodeRef node = std::move(leaf);
        for (int s = 0; s < shift; s += BITS) {
            auto inner = std::make_shared<Inner>();
            inner->children.push_back(std::move(node));
            node = std::move(inner);
        }
        return node;
    }

    static NodeRef appendIn(const NodeRef &node, int shift, qsizetype i, T value)
    {
        if (shift == 0) {
            auto copy = std::make_shared<Leaf>(*static_cast<const Leaf *>(node.get()));
            copy->items.push_back(std::move(value));
            return copy;
        }
        auto copy = std::make_shared<Inner>(*static_cast<const Inner *>(node.get()));
        const size_t slot = size_t((i >> shift) & MASK);
        // With shift 5 and 70 elements the slot is 2, which exists and has room, so the append
        // goes down into it. With 64 elements slot 2 is still missing because the two leaves are
        // full, so a new path starts there. pushBack has already dealt with a full tree.
        if (slot < copy->children.size())
            copy->children[slot]
                = appendIn(copy->children[slot], shift - BITS, i, std::move(value));
        else
            copy->children.push_back(pathTo(shift - BITS, std::move(value)));
        return copy;
    }

    NodeRef m_root;
    qsizetype m_size = 0;
    // 0 while the root is a leaf, 5 with one inner level, 10 with two.
    int m_shift = 0;
};

} // namespace Kasumiba

#pragma once

#include "fs/FileSystemService.h"
#include "fs/NameOrder.h"
#include "toolkit/WindowToolkit.h"

#include <memory>
#include <string>

namespace tarnwick {

// The main window's folder tree as a pane: its nodes' placeholders, order
// and keys, the node last clicked, and the count of rebuilds that tells an
// expansion whether the nodes it made still stand. The form decides what a
// click or an expansion opens; the pane keeps the tree consistent.
class FolderTreePane {
public:
    FolderTreePane(TreeView& tree, const NameOrder& order) : m_tree(tree), m_order(order) {}

    // A rebuild of some nodes begins (an expansion, a refresh); returns its number.
    unsigned Rebuild() { return ++m_rebuilds; }
    unsigned Rebuilds() const { return m_rebuilds; }

    // The node was clicked; true when it is the very node clicked last (not
    // merely one at its index in another tree).
    bool ClickedAgain(const TreeNode& node) const;
    void Clicked(const TreeNode& node) { m_lastClicked = node.Life(); }

    // The node's key and those of every node below it follow a folder's rename.
    void FollowRename(TreeNode* node, const std::string& oldPath, const std::string& newPath);
    // Puts a renamed node where its new name goes among its siblings.
    void PlaceInOrder(TreeNode* node);

    // The node last clicked, by its index `lastIndex`, kept across removals
    // of other nodes: remember it before, follow it after.
    struct LastNode {
        TreeNode* Node = nullptr;
        std::weak_ptr<const void> Life;
    };
    LastNode Remember(int lastIndex) const;
    // False when the node is gone, which leaves no claim for another to inherit.
    static bool Follow(const LastNode& last, int& lastIndex);

private:
    TreeView& m_tree;
    const NameOrder& m_order;
    unsigned m_rebuilds = 0;
    std::weak_ptr<const void> m_lastClicked;
};

} // namespace tarnwick

#pragma once

#include "toolkit/KeyIndex.h"

#include "toolkit/Control.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QTreeWidgetItem;

namespace tarnwick {

class TreeView;

// Where Nodes.Add puts a node relative to another.
enum class Relationship { First = 0, Last = 1, Next = 2, Previous = 3, Child = 4 };

// A node of a TreeView. Key and text are kept byte for byte as given; the
// node lives until it (or an ancestor) is removed or the nodes are cleared.
class TreeNode {
public:
    const std::string& Key() const { return m_key; }
    const std::string& Text() const { return m_text; }
    void SetText(const std::string& text);
    // The key changes with the folder the node stands for (a renamed folder).
    // A key already in use fails with 35602.
    void SetKey(const std::string& key);
    // 1-based position in the order the nodes were added, closed up on removal.
    int Index() const { return m_index; }
    TreeNode* Parent() const { return m_parent; }
    // The first child, or none.
    TreeNode* Child() const;
    // The next sibling, or none.
    TreeNode* Next() const;
    // The last node among this node's siblings (itself when it is the last).
    TreeNode* LastSibling() const;
    int Children() const { return static_cast<int>(m_children.size()); }
    bool Expanded() const { return m_expanded; }
    void SetExpanded(bool expanded);
    // An expander shown while the node has no children yet, for a node whose
    // children are made when it is first expanded.
    bool ShowsExpander() const { return m_showsExpander; }
    void SetShowsExpander(bool shows);
    // Expires when the node is removed: a handle kept across events (a
    // label edit reported later) tells by it whether the node is still there.
    std::weak_ptr<const void> Life() const { return m_life; }

private:
    friend class TreeView;
    friend class TreeNodes;
    TreeNode(TreeView& tree, std::string key, std::string text);
    const std::vector<TreeNode*>& Siblings() const;

    TreeView& m_tree;
    std::string m_key;
    std::string m_text;
    int m_index = 0;
    TreeNode* m_parent = nullptr;
    std::vector<TreeNode*> m_children;
    bool m_expanded = false;
    bool m_showsExpander = false;
    QTreeWidgetItem* m_item = nullptr;
    std::shared_ptr<const void> m_life = std::make_shared<char>();
};

// The nodes of a tree, in index order.
class TreeNodes {
public:
    explicit TreeNodes(TreeView& tree) : m_tree(tree) {}

    // A new root, last among the roots.
    TreeNode* Add(const std::string& key, const std::string& text);
    // A node placed relative to `relative` (a root when `relative` is none).
    // A key already in use fails with 35602; an empty key means none.
    TreeNode* Add(TreeNode* relative, Relationship relationship, const std::string& key, const std::string& text);
    void Clear();
    // Removes the node at `index` with all its descendants; fails with 35600
    // when there is no such index.
    void Remove(int index);
    // Removes every child of `node` with all their descendants, in one pass
    // over the nodes whatever their number.
    void RemoveChildren(TreeNode* node);
    // Moves `node`, with everything below it, among its siblings to stand
    // just before `before` (last when `before` is none); expanded nodes stay
    // expanded and the selection stays where it was.
    void MoveBefore(TreeNode* node, TreeNode* before);
    // The node at a 1-based index; fails with 35600 when there is none.
    TreeNode* operator()(int index) const;
    // The node with this key, or none.
    TreeNode* Find(const std::string& key) const;
    int Count() const { return static_cast<int>(m_nodes.size()); }

    auto begin() const { return m_nodes.begin(); }
    auto end() const { return m_nodes.end(); }

private:
    friend class TreeView;
    friend class TreeNode;
    void Renumber();
    // The nodes given and every node below them.
    static std::unordered_set<const TreeNode*> WithDescendants(std::vector<TreeNode*> pending);
    // Drops removed nodes (their widget items already gone) from the keys,
    // the edit in progress and the node list, and numbers the rest afresh.
    void Forget(const std::unordered_set<const TreeNode*>& gone);

    TreeView& m_tree;
    std::vector<std::unique_ptr<TreeNode>> m_nodes;
    std::vector<TreeNode*> m_roots;
    KeyIndex<TreeNode> m_keys;
};

// A tree of nodes with keys and texts, an expander on nodes that have
// children, and renaming of the selected node on request.
class TreeView : public Control {
public:
    explicit TreeView(Container& parent);
    ~TreeView() override;

    TreeNodes Nodes{*this};

    TreeNode* SelectedItem() const;
    void SetSelectedItem(TreeNode* node);
    // Starts editing the selected node's text; AfterLabelEdit reports the result.
    void StartLabelEdit();
    // True while the user edits a label.
    bool Editing() const { return m_editing != nullptr; }

    // A click on a node: with the mouse, or a selection made from the
    // keyboard or through the accessibility interface.
    std::function<void(TreeNode*)> NodeClick;
    // The user expanded a node (not sent for SetExpanded).
    std::function<void(TreeNode*)> Expand;
    // The user finished editing the label of `node` with this text, however
    // the edit ended (Return, Tab, an arrow key, a click or focus elsewhere).
    // The node is the one edited, never where the selection went meanwhile;
    // a node removed before the report is not reported. The node's text is
    // unchanged until the handler sets it.
    std::function<void(TreeNode* node, const std::string& newText)> AfterLabelEdit;

private:
    friend class TreeNode;
    friend class TreeNodes;
    TreeNode* NodeOf(QTreeWidgetItem* item) const;
    void ItemEdited(QTreeWidgetItem* item);
    void EditorClosed();

    void SelectionMoved(QTreeWidgetItem* item);

    bool m_quiet = false;     // true while the program itself changes the widget
    bool m_selecting = false; // the program moves the selection, which ends an open edit
    bool m_mouseDown = false; // a mouse press is under way; its click reports it
    TreeNode* m_editing = nullptr;
};

} // namespace tarnwick

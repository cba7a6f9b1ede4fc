#include "toolkit/TreeView.h"

#include "common/PlatformError.h"
#include "toolkit/ByteText.h"
#include "toolkit/MouseWatch.h"
#include "toolkit/StandardIcons.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <unordered_set>

namespace tarnwick {

namespace {

constexpr int NodeRole = Qt::UserRole + 1;

QString ShownText(const std::string& text)
{
    return TextFromBytes(text);
}

// Qt expands every folder below the current one on "*": on a drive that is
// thousands of reads in one keystroke, each making its folder current in
// turn, and the highlight left deep in the tree. The key is not passed on.
class NoExpandAll final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Asterisk)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

[[noreturn]] void IndexOutOfBounds()
{
    throw PlatformError(35600, "Index out of bounds");
}

} // namespace

// ---- TreeNode ----

TreeNode::TreeNode(TreeView& tree, std::string key, std::string text)
    : m_tree(tree)
    , m_key(std::move(key))
    , m_text(std::move(text))
{
}

void TreeNode::SetText(const std::string& text)
{
    if (text == m_text)
        return;
    m_text = text;
    const bool quiet = m_tree.m_quiet;
    m_tree.m_quiet = true;
    m_item->setText(0, ShownText(text));
    m_tree.m_quiet = quiet;
}

void TreeNode::SetKey(const std::string& key)
{
    m_tree.Nodes.m_keys.Rekey(this, m_key, key);
}

const std::vector<TreeNode*>& TreeNode::Siblings() const
{
    return m_parent ? m_parent->m_children : m_tree.Nodes.m_roots;
}

TreeNode* TreeNode::Child() const
{
    return m_children.empty() ? nullptr : m_children.front();
}

TreeNode* TreeNode::Next() const
{
    const auto& siblings = Siblings();
    const auto here = std::find(siblings.begin(), siblings.end(), this);
    if (here == siblings.end() || here + 1 == siblings.end())
        return nullptr;
    return *(here + 1);
}

TreeNode* TreeNode::LastSibling() const
{
    const auto& siblings = Siblings();
    return siblings.empty() ? nullptr : siblings.back();
}

void TreeNode::SetExpanded(bool expanded)
{
    m_expanded = expanded;
    const bool quiet = m_tree.m_quiet;
    m_tree.m_quiet = true;
    m_item->setExpanded(expanded);
    m_tree.m_quiet = quiet;
}

// ---- TreeNodes ----

TreeNode* TreeNodes::Add(const std::string& key, const std::string& text)
{
    return Add(nullptr, Relationship::Last, key, text);
}

TreeNode* TreeNodes::Add(TreeNode* relative, Relationship relationship, const std::string& key,
                         const std::string& text)
{
    m_keys.CheckFree(key);

    auto owned = std::unique_ptr<TreeNode>(new TreeNode(m_tree, key, text));
    TreeNode* node = owned.get();

    // Find the node's parent and its place among its siblings.
    TreeNode* parent = nullptr;
    std::size_t place = 0;
    if (!relative) {
        place = relationship == Relationship::First ? 0 : m_roots.size();
    } else if (relationship == Relationship::Child) {
        parent = relative;
        place = relative->m_children.size();
    } else {
        parent = relative->m_parent;
        const auto& siblings = relative->Siblings();
        const std::size_t at = static_cast<std::size_t>(
            std::find(siblings.begin(), siblings.end(), relative) - siblings.begin());
        switch (relationship) {
        case Relationship::First: place = 0; break;
        case Relationship::Last: place = siblings.size(); break;
        case Relationship::Next: place = at + 1; break;
        default: place = at; break;
        }
    }
    node->m_parent = parent;
    auto& siblings = parent ? parent->m_children : m_roots;
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(place), node);

    auto* item = new QTreeWidgetItem;
    item->setText(0, ShownText(text));
    item->setData(0, NodeRole, QVariant::fromValue(static_cast<void*>(node)));
    item->setIcon(0, parent ? FolderIcon() : DriveIcon());
    node->m_item = item;
    auto* widget = static_cast<QTreeWidget*>(m_tree.Widget());
    const bool quiet = m_tree.m_quiet;
    m_tree.m_quiet = true;
    if (parent)
        parent->m_item->insertChild(static_cast<int>(place), item);
    else
        widget->insertTopLevelItem(static_cast<int>(place), item);
    m_tree.m_quiet = quiet;

    node->m_index = static_cast<int>(m_nodes.size()) + 1;
    m_nodes.push_back(std::move(owned));
    m_keys.Add(node->m_key, node);
    return node;
}

void TreeNodes::Clear()
{
    const bool quiet = m_tree.m_quiet;
    m_tree.m_quiet = true;
    static_cast<QTreeWidget*>(m_tree.Widget())->clear();
    m_tree.m_quiet = quiet;
    m_tree.m_editing = nullptr;
    m_keys.Clear();
    m_roots.clear();
    m_nodes.clear();
}

std::unordered_set<const TreeNode*> TreeNodes::WithDescendants(std::vector<TreeNode*> pending)
{
    std::unordered_set<const TreeNode*> nodes;
    while (!pending.empty()) {
        TreeNode* next = pending.back();
        pending.pop_back();
        nodes.insert(next);
        pending.insert(pending.end(), next->m_children.begin(), next->m_children.end());
    }
    return nodes;
}

void TreeNodes::Forget(const std::unordered_set<const TreeNode*>& gone)
{
    if (gone.count(m_tree.m_editing))
        m_tree.m_editing = nullptr;
    for (const TreeNode* dead : gone)
        m_keys.Remove(dead->m_key);
    std::erase_if(m_nodes, [&](const std::unique_ptr<TreeNode>& each) { return gone.count(each.get()) > 0; });
    Renumber();
}

void TreeNodes::Remove(int index)
{
    TreeNode* node = (*this)(index);

    const std::unordered_set<const TreeNode*> gone = WithDescendants({node});

    auto& siblings = node->m_parent ? node->m_parent->m_children : m_roots;
    siblings.erase(std::find(siblings.begin(), siblings.end(), node));
    const bool quiet = m_tree.m_quiet;
    m_tree.m_quiet = true;
    delete node->m_item; // takes the descendants' items with it
    m_tree.m_quiet = quiet;

    Forget(gone);
}

void TreeNodes::RemoveChildren(TreeNode* node)
{
    if (node->m_children.empty())
        return;
    const std::unordered_set<const TreeNode*> gone = WithDescendants(node->m_children);

    const bool quiet = m_tree.m_quiet;
    m_tree.m_quiet = true;
    // Taken from the widget all at once, then deleted with their descendants.
    const QList<QTreeWidgetItem*> items = node->m_item->takeChildren();
    qDeleteAll(items);
    m_tree.m_quiet = quiet;
    node->m_children.clear();

    Forget(gone);
}

TreeNode* TreeNodes::operator()(int index) const
{
    if (index < 1 || index > Count())
        IndexOutOfBounds();
    return m_nodes[static_cast<std::size_t>(index - 1)].get();
}

TreeNode* TreeNodes::Find(const std::string& key) const
{
    return m_keys.Find(key);
}

void TreeNodes::Renumber()
{
    int index = 0;
    for (auto& node : m_nodes)
        node->m_index = ++index;
}

// ---- TreeView ----

TreeView::TreeView(Container& parent)
    : Control(new QTreeWidget(parent.Widget()))
{
    auto* tree = static_cast<QTreeWidget*>(Widget());
    tree->setColumnCount(1);
    tree->header()->hide();
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // One column, so items and rows look the same; selecting items lets the
    // accessibility interface select a node below the top level (selecting a
    // row through it counts the row among the parent's children only).
    tree->setSelectionBehavior(QAbstractItemView::SelectItems);
    tree->setUniformRowHeights(true);
    // The column is as wide as its widest shown node, so a folder deep in
    // the tree is reached by scrolling sideways instead of being cut off.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    tree->viewport()->installEventFilter(new MouseWatch(tree, m_mouseDown));
    tree->installEventFilter(new NoExpandAll(tree));

    QObject::connect(tree, &QTreeWidget::itemClicked, [this](QTreeWidgetItem* item, int) {
        if (TreeNode* node = NodeOf(item); node && NodeClick)
            NodeClick(node);
    });
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, [this] {
        const QList<QTreeWidgetItem*> selected = static_cast<QTreeWidget*>(Widget())->selectedItems();
        if (!selected.isEmpty())
            SelectionMoved(selected.front());
    });
    QObject::connect(tree, &QTreeWidget::itemExpanded, [this](QTreeWidgetItem* item) {
        TreeNode* node = NodeOf(item);
        if (!node)
            return;
        node->m_expanded = true;
        if (!m_quiet && Expand)
            Expand(node);
    });
    QObject::connect(tree, &QTreeWidget::itemCollapsed, [this](QTreeWidgetItem* item) {
        if (TreeNode* node = NodeOf(item))
            node->m_expanded = false;
    });
    QObject::connect(tree, &QTreeWidget::itemChanged, [this](QTreeWidgetItem* item, int) {
        // The program's own changes are not edits; but moving the selection
        // ends an open edit, and the text typed so far is the user's.
        if (!m_quiet || m_selecting)
            ItemEdited(item);
    });
    QObject::connect(tree->itemDelegate(), &QAbstractItemDelegate::closeEditor, [this] { EditorClosed(); });
}

TreeView::~TreeView()
{
    // The widget goes before the nodes; its items must not outlive them unseen.
    m_quiet = true;
    if (auto* tree = static_cast<QTreeWidget*>(Widget()))
        tree->clear();
}

TreeNode* TreeView::NodeOf(QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    return static_cast<TreeNode*>(item->data(0, NodeRole).value<void*>());
}

void TreeView::SelectionMoved(QTreeWidgetItem* item)
{
    // The mouse reports through its click; the program's own moves report nothing.
    if (m_quiet || m_mouseDown)
        return;
    if (TreeNode* node = NodeOf(item); node && NodeClick)
        NodeClick(node);
}

TreeNode* TreeView::SelectedItem() const
{
    return NodeOf(static_cast<QTreeWidget*>(Widget())->currentItem());
}

void TreeView::SetSelectedItem(TreeNode* node)
{
    auto* tree = static_cast<QTreeWidget*>(Widget());
    const bool quiet = m_quiet;
    m_quiet = true;
    m_selecting = true;
    tree->setCurrentItem(node ? node->m_item : nullptr);
    m_selecting = false;
    m_quiet = quiet;
}

void TreeView::StartLabelEdit()
{
    TreeNode* node = SelectedItem();
    if (!node)
        return;
    m_editing = node;
    m_quiet = true;
    node->m_item->setFlags(node->m_item->flags() | Qt::ItemIsEditable);
    m_quiet = false;
    static_cast<QTreeWidget*>(Widget())->editItem(node->m_item, 0);
}

void TreeView::ItemEdited(QTreeWidgetItem* item)
{
    TreeNode* node = NodeOf(item);
    if (!node || node != m_editing)
        return;
    // The node keeps its text until the handler sets the new one; the bytes
    // of the text the user typed are passed on as typed.
    const std::string newText = BytesFromText(item->text(0));
    m_editing = nullptr;
    m_quiet = true;
    item->setText(0, ShownText(node->m_text));
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    m_quiet = false;
    // Report once the editor has gone, outside the item's own change.
    QTimer::singleShot(0, Widget(), [this, node, life = node->Life(), newText] {
        if (!life.expired() && AfterLabelEdit)
            AfterLabelEdit(node, newText);
    });
}

void TreeView::EditorClosed()
{
    // Closed without a new text (Escape, or the text unchanged).
    if (!m_editing)
        return;
    m_quiet = true;
    m_editing->m_item->setFlags(m_editing->m_item->flags() & ~Qt::ItemIsEditable);
    m_quiet = false;
    m_editing = nullptr;
}

} // namespace tarnwick

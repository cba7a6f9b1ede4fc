// Moving a node among its siblings, for a tree kept in an order of its own,
// and the expander of a node whose children are not made yet.
#include "toolkit/TreeView.h"

#include <QTreeWidget>

#include <algorithm>

namespace tarnwick {

void TreeNode::SetShowsExpander(bool shows)
{
    m_showsExpander = shows;
    m_item->setChildIndicatorPolicy(shows ? QTreeWidgetItem::ShowIndicator
                                          : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TreeNodes::MoveBefore(TreeNode* node, TreeNode* before)
{
    if (!node || node == before || (before && before->m_parent != node->m_parent))
        return;
    auto& siblings = node->m_parent ? node->m_parent->m_children : m_roots;
    siblings.erase(std::find(siblings.begin(), siblings.end(), node));
    const auto at = before ? std::find(siblings.begin(), siblings.end(), before) : siblings.end();
    const int place = static_cast<int>(at - siblings.begin());
    siblings.insert(at, node);

    auto* widget = static_cast<QTreeWidget*>(m_tree.Widget());
    QTreeWidgetItem* current = widget->currentItem();
    const bool quiet = m_tree.m_quiet;
    m_tree.m_quiet = true;
    QTreeWidgetItem* parentItem = node->m_parent ? node->m_parent->m_item : widget->invisibleRootItem();
    parentItem->takeChild(parentItem->indexOfChild(node->m_item));
    parentItem->insertChild(place, node->m_item);
    // The widget forgets what was open below an item it takes out.
    for (const TreeNode* each : WithDescendants({node}))
        if (each->m_expanded)
            each->m_item->setExpanded(true);
    if (current && widget->currentItem() != current)
        widget->setCurrentItem(current);
    m_tree.m_quiet = quiet;
}

} // namespace tarnwick

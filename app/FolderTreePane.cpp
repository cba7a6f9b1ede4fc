#include "app/FolderTreePane.h"

#include "app/Requests.h"
#include "app/SameObject.h"

#include <vector>

namespace tarnwick {

bool FolderTreePane::ClickedAgain(const TreeNode& node) const
{
    return SameObject(node.Life(), m_lastClicked);
}

void FolderTreePane::FollowRename(TreeNode* node, const std::string& oldPath, const std::string& newPath)
{
    // Keys are changed from the deepest up, so none meets a key still in use.
    std::vector<TreeNode*> below{node};
    for (std::size_t i = 0; i < below.size(); ++i)
        for (TreeNode* child = below[i]->Child(); child; child = child->Next())
            below.push_back(child);
    for (auto each = below.rbegin(); each != below.rend(); ++each)
        if (!(*each)->Key().empty())
            (*each)->SetKey(Rebased((*each)->Key(), oldPath, newPath));
}

void FolderTreePane::PlaceInOrder(TreeNode* node)
{
    // Drive roots keep their letters' order.
    if (!node->Parent())
        return;
    TreeNode* before = nullptr;
    for (TreeNode* sibling = node->Parent()->Child(); sibling; sibling = sibling->Next()) {
        if (sibling != node && m_order.Before(node->Text(), sibling->Text())) {
            before = sibling;
            break;
        }
    }
    m_tree.Nodes.MoveBefore(node, before);
}

FolderTreePane::LastNode FolderTreePane::Remember(int lastIndex) const
{
    if (lastIndex < 1 || lastIndex > m_tree.Nodes.Count())
        return {};
    TreeNode* node = m_tree.Nodes(lastIndex);
    return {node, node->Life()};
}

bool FolderTreePane::Follow(const LastNode& last, int& lastIndex)
{
    // Indexes close up as nodes go: the node last clicked keeps its claim
    // to the next click.
    if (!last.Node)
        return true;
    if (last.Life.expired()) {
        lastIndex = 0;
        return false;
    }
    lastIndex = last.Node->Index();
    return true;
}

} // namespace tarnwick

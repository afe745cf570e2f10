// The "SysTreeView32" window class. Items are nodes of sibling lists; a handle is the node's
// address and is checked against the live nodes before use, so a stale handle is refused.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/controls/label_editor.h"
#include "platform/tree_view.h"

namespace platform::controls {

LRESULT TreeViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class TreeView {
  public:
    explicit TreeView(HWND window) : window_(window) {}
    ~TreeView();
    TreeView(const TreeView&) = delete;
    TreeView& operator=(const TreeView&) = delete;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  private:
    struct Node {
        Node* parent = nullptr;
        Node* first = nullptr;
        Node* last = nullptr;
        Node* next = nullptr;
        Node* previous = nullptr;
        std::u16string text;
        int image = 0;
        int selectedImage = 0;
        UINT state = 0;
        int children = 0;  // TVIF_CHILDREN as set; child nodes count as well
        LPARAM param = 0;
    };
    struct Row {
        Node* node;
        int level;
    };
    struct Geometry {
        int button;  // left edge of the button column (the indent before the content)
        int stateIcon;
        int icon;
        int label;
        int labelEnd;
    };

    DWORD Style() const { return DWORD(GetWindowLongW(window_, GWL_STYLE)); }
    static HTREEITEM Handle(Node* node) { return reinterpret_cast<HTREEITEM>(node); }
    Node* Find(HTREEITEM item) const;
    bool HasChildren(const Node* node) const { return node->first || node->children > 0; }
    bool IsShown(const Node* node) const;

    // Items.
    HTREEITEM Insert(const TVINSERTSTRUCTW* insert);
    void Link(Node* parent, Node* node, Node* after);
    void Unlink(Node* node);
    bool Delete(Node* node);
    void DeleteChildren(Node* parent);
    void FreeTree(Node* node, bool notify);
    bool GetItem(TVITEMW* item) const;
    bool SetItem(const TVITEMW* item);
    void FillItem(const Node* node, TVITEMW& item) const;
    HTREEITEM NextItem(WPARAM code, Node* node) const;
    bool Sort(const TVSORTCB* sort);

    // Selection, expansion, view.
    bool Select(Node* node, UINT action);
    bool Expand(Node* node, WPARAM code);
    bool EnsureVisible(Node* node);
    // The shown rows, top to bottom; rebuilt only after the tree or an expansion changed, so that
    // filling a branch item by item stays linear.
    const std::vector<Row>& Rows() const;
    void RowsChanged() { rowsStale_ = true; }
    int RowOf(const Node* node) const;
    int VisibleCount() const;
    void ScrollTo(int top);
    void UpdateScrollBar();
    void Changed();

    // Layout, hit tests, painting.
    void Measure();
    Geometry GeometryOf(const Row& row) const;
    bool ItemRect(Node* node, bool labelOnly, RECT* rect) const;
    HTREEITEM HitTest(TVHITTESTINFO* info) const;
    void Paint();
    void PaintRow(HDC dc, const Row& row, int y);

    // Input.
    void OnPenDown(POINT point, bool doubleTap);
    void OnKeyDown(int key);
    HWND EditLabel(Node* node);
    void EndEdit(Node* node, const std::u16string* text);

    HWND window_;
    Node root_;  // the invisible parent of the top-level items
    mutable std::vector<Row> rows_;
    mutable bool rowsStale_ = true;
    bool scrollBarStale_ = true;
    std::unordered_set<const Node*> live_;
    Node* selected_ = nullptr;
    int top_ = 0;  // first row shown
    HIMAGELIST images_ = nullptr;
    HIMAGELIST stateImages_ = nullptr;
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    int rowHeight_ = 1;
    int indent_ = 16;
    bool focused_ = false;
    LabelEditor editor_;
    Node* editing_ = nullptr;
};

}  // namespace platform::controls

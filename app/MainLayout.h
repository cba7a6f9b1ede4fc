#pragma once

#include "toolkit/Control.h"

namespace tarnwick {

// The places of the main window's panes, buttons and labels, in twips.
struct MainLayout {
    Bounds Tree, FileList;
    Bounds CreateFol, FolCopyBut, PasteBut, FolDelBut;
    Bounds CopyBut, DelBut, RunBut, ViewBut;
    Bounds Sizelbl, Attriblbl;

    bool operator==(const MainLayout&) const = default;
};

// The places the main window's controls start at.
MainLayout InitialMainLayout();

// The outer width the window takes before laying out: a width below 750
// twips becomes 720.
int MainOuterWidth(int width);

// Lays the controls out for a client area of scaleWidth x scaleHeight twips:
// the tree takes a third of the width, the list the rest, and a 390-twip
// strip at the bottom holds the buttons and labels. Below 450 twips of
// height nothing moves.
MainLayout ArrangeMain(const MainLayout& current, int scaleWidth, int scaleHeight);

} // namespace tarnwick

// The main window arrives with its own sources; this keeps the library non-empty.
namespace tarnwick { int AppLibraryAnchor() { return 0; } }

#pragma once
// The open resource archive that the graphics engine's loaders read data files from, installed by
// the game's global resources when they open it (null: loose files). Main thread only.
class GobArchive;

/// The installed archive, or null.
GobArchive* resourceArchive();
/// Installs the archive (the caller keeps ownership; null: loose files).
void setResourceArchive(GobArchive* archive);

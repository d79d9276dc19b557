#pragma once
// The one route to the open resource archive: the archive of the game's global resources
// (MyGlobals, held by the hub). Every loader that reads data files asks here. Main thread only.
class GobArchive;

/// The archive of the hub's global resources, or null (no hub, no global resources of the game's
/// own, or no archive: loose files). Never creates the hub.
GobArchive* resourceArchive();

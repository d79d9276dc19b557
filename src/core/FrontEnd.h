#pragma once
// The front-end screen as the shell drives it: created after the splash, updated and rendered
// once per frame, rebuilt after a reverted display-mode change, deleted at shutdown. The screen
// lives in frontend/ above this layer; the shell receives it from its factories.
class FrontEnd {
public:
    /// Ends a running game or saves the profiles, then frees the screen's resources.
    virtual ~FrontEnd() = default;
    /// The per-frame update, last step of the frame update.
    virtual void update() = 0;
    /// Draws and presents the whole frame.
    virtual void render() = 0;
    /// Rebuilds every window for the current back-buffer size and shows the given one (-1 none).
    virtual void buildMenu(int window) = 0;
};

#pragma once
// An input receiver: the screens implement it and register with the input service (DInput),
// which calls it for mouse messages, focus loss and after each keyboard poll. Every call gets the
// service's one InputState, already updated for the event. The service does not own receivers; a
// receiver removes itself before it is destroyed. Main thread only.
struct InputState;

class MyControl {
public:
    virtual void mouseMove(InputState*) {}
    virtual void mouseLUp(InputState*) {}
    virtual void mouseLDown(InputState* state) = 0;
    virtual void mouseRUp(InputState*) {}
    virtual void mouseRDown(InputState*) {}
    virtual void mouseMUp(InputState*) {}
    virtual void mouseMDown(InputState*) {}
    virtual void mouseWheel(InputState*) {}
    /// After a poll in which some key went down; the keys are in state->keyState.pressed.
    virtual void keyDown(InputState*) {}
    /// After a poll in which some key went up.
    virtual void keyUp(InputState*) {}
    /// After a poll in which some key was down at the poll before and still is.
    virtual void keyHold(InputState*) {}
    /// The window lost the input focus, or its frame was grabbed.
    virtual void focusLost() = 0;

protected:
    ~MyControl() = default;
};

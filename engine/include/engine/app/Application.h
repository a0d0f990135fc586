// The program's application object: the engine calls its launch and background hooks and runs
// the frame loop.
//
//   class ZindleApp : public engine::Application {
//       bool applicationDidFinishLaunching() override { ...set the view, run the first scene... }
//   };
//   int main() { ZindleApp app; return app.run(); }
#pragma once

namespace engine {

// One per process. run() calls the launch hook, then runs frames at the director's interval until
// the window closes or the director ends; then every scene exits and is released, and the view
// goes, before run() returns and the program destroys the application.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The application being run; null when there is none (tests).
    static Application* getInstance();

    // The surface the program asks for (colour, depth, stencil bits); it has no effect here.
    virtual void initGLContextAttrs() {}
    // Called once the engine is up; returns false to quit at once.
    virtual bool applicationDidFinishLaunching() = 0;
    // The window was minimised: the program stops the frame loop (Director::stopAnimation).
    virtual void applicationDidEnterBackground();
    // The window was restored: the program starts the frame loop again.
    virtual void applicationWillEnterForeground();

    // Returns the process's exit status.
    int run();
};

}  // namespace engine

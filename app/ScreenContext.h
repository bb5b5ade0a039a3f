#pragma once

namespace quillery {

class AppManager;
class Preferences;
class ResultCommands;
class RunController;
class ViewState;
class WorkflowEditing;
class WorkflowLibrary;
struct AppServices;

// What a screen is given: the parts of the application state it works with. The state as a whole
// (app) stands for the selection and the active sequence only; everything else is asked of its
// part. All of them outlive the screens.
struct ScreenContext {
    AppManager& app;
    const AppServices& services;
    Preferences& preferences;
    ViewState& viewState;
    WorkflowLibrary& library;
    WorkflowEditing& editing;
    RunController& runs;
    ResultCommands& results;
};

} // namespace quillery

/*
 * Gives the root view the whole window and calls onShown once the editor is both visible and
 * placed in a parent or on the desktop.
 */
#include "gui/PluginEditor.h"

#include "gui/Constants.h"

PluginEditor::PluginEditor(juce::AudioProcessor& owner, PluginParametersBase& parameters, ITesseraClient& client)
    : juce::AudioProcessorEditor(owner), rootView(parameters, client)
{
   setSize(Constants::gui().editorWidth, Constants::gui().editorHeight);
   addAndMakeVisible(rootView);
}

PluginEditor::~PluginEditor() = default;

void PluginEditor::paint(juce::Graphics&) {}

void PluginEditor::resized()
{
   rootView.setBounds(getLocalBounds());
}

void PluginEditor::visibilityChanged()
{
   tellIfShown();
}

void PluginEditor::parentHierarchyChanged()
{
   tellIfShown();
}

void PluginEditor::tellIfShown()
{
   // The two conditions can come true in either order, so both notifications run this check. It
   // keeps no memory of earlier calls, so onShown must tolerate being called again.
   if (onShown && isVisible() && (getParentComponent() != nullptr || isOnDesktop())) onShown();
}

// A rounded entry box with a label lying over the entry and a round cross button that clears it. Return commits
// the text; the cross clears, commits the empty text and cancels.
#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/IconButton.h"
#include "gui/StaticLabel.h"

class TextBox : public juce::Component
{
public:
   explicit TextBox(const juce::String& labelText);

   void paint(juce::Graphics& g) override;
   void resized() override;

   // Set by the owner, who applies changed justifications to the label and the entry itself.
   std::function<void(const juce::String&)> onCommit;
   std::function<void()> onCancel;
   juce::Justification labelJustification = juce::Justification::left;
   juce::Justification editorJustification = juce::Justification::right;
   bool hideLabelWhenNotEmpty = false;

   StaticLabel label;
   juce::TextEditor editor;
   IconButton clearButton;
};

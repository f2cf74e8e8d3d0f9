/*
 * Combines a text editor, a label laid over it and a clear button, and turns the user's actions
 * into two optional callbacks. Return passes on the current text; the cross empties the editor
 * first, then commits the empty text and cancels, in that order.
 */
#include "gui/TextBox.h"

#include "gui/Constants.h"

TextBox::TextBox(const juce::String& labelText)
{
   const auto& colours = Constants::gui().colours;

   editor.setBorder(juce::BorderSize<int>(0));
   // Drops the selection, so no highlight remains in a box that has lost the focus.
   editor.onFocusLost = [this] { editor.setHighlightedRegion({0, 0}); };
   editor.onReturnKey = [this]
   {
      // The focus is given up before the commit, so a focus that onCommit sets elsewhere is kept.
      juce::Component::unfocusAllComponents();
      if (onCommit) onCommit(editor.getText());
   };
   editor.onTextChange = [this] { label.setVisible(!hideLabelWhenNotEmpty || editor.isEmpty()); };
   addAndMakeVisible(editor);

   clearButton.icon = IconButton::cross;
   clearButton.backgroundColour = colours.surface.brighter(0.1f);
   clearButton.iconColour = colours.surface.brighter(0.5f);
   clearButton.repaint();
   clearButton.onClick = [this]
   {
      // Sends the change message, so that a label hidden by the text shows again.
      editor.setText({}, true);
      if (onCommit) onCommit({});
      if (onCancel) onCancel();
   };
   addAndMakeVisible(clearButton);

   label.setText(labelText);
   label.setProperties({juce::Justification::left, juce::Font(), colours.text});
   // The label lies over the entry: clicks on it go through to the entry.
   label.setInterceptsMouseClicks(false, false);
   addAndMakeVisible(label);

   editor.setJustification(editorJustification);
   label.setJustification(labelJustification);
}

void TextBox::paint(juce::Graphics& g)
{
   g.setColour(Constants::gui().colours.surface);
   g.fillRoundedRectangle(getLocalBounds().toFloat(), Constants::gui().cornerSize);
}

void TextBox::resized()
{
   const auto bounds = getLocalBounds();
   const int x = bounds.getX(), y = bounds.getY();
   const int innerWidth = juce::jmax(0, bounds.getWidth() - 16), innerHeight = juce::jmax(0, bounds.getHeight() - 16);
   // The cross is as wide as the inner height where there is room. A box of 200 by 40 has an inner
   // area of 184 by 24: the cross starts at x 168, and the text runs from 8 to 160.
   const int side = juce::jmin(innerWidth, innerHeight);
   clearButton.setBounds(x + 8 + innerWidth - side, y + 8, side, innerHeight);
   const juce::Rectangle<int> text(x + 8, y + 8, juce::jmax(0, innerWidth - side - 8), innerHeight);
   editor.setBounds(text);
   label.setBounds(text);
}

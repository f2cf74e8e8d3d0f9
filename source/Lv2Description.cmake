# Brings the description that the framework writes into the LV2 bundle in line with the LV2 schemas, so the
# bundle passes lv2_validate (scripts/check-plugin runs it). Runs after the framework's own step, on every build:
#   cmake -DBUNDLE=<bundle folder> -DURI=<plug-in URI> -P Lv2Description.cmake
# What it changes, and why:
# - the plug-in is also a doap:Project, the class its maintainer and release properties belong to;
# - parameters lose the port-group and enumeration properties, which the schemas allow on ports only (their
#   ranges, defaults and scale points stay);
# - the UI lists a feature only as a feature (no user resize) and extension data only as such (the options
#   interface);
# - the property that the presets store the program under is described, with a label.
# Each change is made only where the text is as the framework writes it, so running it twice changes nothing.

foreach(variable BUNDLE URI)
   if(NOT DEFINED ${variable})
      message(FATAL_ERROR "Lv2Description.cmake needs -D${variable}=...")
   endif()
endforeach()

# Replaces `from` with `to` in the text between the first `start` and the first ";" after it.
function(replace_in_statement text_var start from to)
   set(text "${${text_var}}")
   string(FIND "${text}" "${start}" begin)
   if(begin EQUAL -1)
      return()
   endif()
   string(SUBSTRING "${text}" ${begin} -1 rest)
   string(FIND "${rest}" ";" length)
   if(length EQUAL -1)
      return()
   endif()
   string(SUBSTRING "${rest}" 0 ${length} statement)
   string(SUBSTRING "${rest}" ${length} -1 after)
   string(SUBSTRING "${text}" 0 ${begin} before)
   string(REPLACE "${from}" "${to}" statement "${statement}")
   set(${text_var} "${before}${statement}${after}" PARENT_SCOPE)
endfunction()

set(dsp "${BUNDLE}/dsp.ttl")
file(READ "${dsp}" text)
string(REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , doap:Project ;\n" text "${text}")
# One tab deep: the parameters' own lines (ports are described two tabs deep).
string(REGEX REPLACE "\n\tpg:group plug:[A-Za-z0-9_]+ ;" "" text "${text}")
string(REGEX REPLACE "\n\tlv2:portProperty lv2:enumeration [^;\n]*;" "" text "${text}")
set(program "<${URI}:Program>")
string(FIND "${text}" "${program}\n\ta rdf:Property" described)
if(described EQUAL -1)
   string(APPEND text "\n${program}\n\ta rdf:Property ;\n\trdfs:label \"Program\" ;\n\trdfs:range xsd:int .\n")
endif()
file(WRITE "${dsp}" "${text}")

set(ui "${BUNDLE}/ui.ttl")
if(EXISTS "${ui}")
   file(READ "${ui}" text)
   replace_in_statement(text "lv2:extensionData" "\t\tui:noUserResize ,\n" "")
   replace_in_statement(text "lv2:optionalFeature" "\t\topts:interface ,\n" "")
   file(WRITE "${ui}" "${text}")
endif()

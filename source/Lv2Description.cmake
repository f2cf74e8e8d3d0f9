# Brings the description that the framework writes into the LV2 bundle in line with the LV2 schemas and with the
# values hosts send, so the bundle passes lv2_validate and scripts/check-lv2-description (scripts/check-plugin runs
# both). Runs after the framework's own step, on every build:
#   cmake -DBUNDLE=<bundle folder> -DURI=<plug-in URI> -DPLUGIN_CLASS=lv2:<class> [-DINTEGER_PARAMETERS=<id>,<id>...]
#         -P Lv2Description.cmake
# What it changes, and why:
# - the plug-in is of the plug-in class given (the framework writes the bare lv2:Plugin, which hosts list under no
#   kind), and also a doap:Project, the class its maintainer and release properties belong to;
# - parameters lose the port-group and enumeration properties, which the schemas allow on ports only (their
#   ranges, defaults and scale points stay);
# - a parameter with scale points (a choice) takes integer values (rdfs:range atom:Int, the schemas' form for a
#   parameter), and its scale points the values it takes: the framework writes them from 0 to 1, as the host's
#   normalised value, while hosts send values in the parameter's own range. The n scale points of a range from
#   minimum to maximum become minimum, minimum + 1 ... maximum; any other shape stops the build;
# - the parameters named in INTEGER_PARAMETERS (written as floats, with too many steps for scale points) take
#   integer values too, so that a host steps them instead of sweeping every value on its way;
# - the UI lists a feature only as a feature (no user resize) and extension data only as such (the options
#   interface);
# - the property that the presets store the program under is described, with a label.
# Each change is made only where the text is as the framework writes it, so running it twice changes nothing.

cmake_minimum_required(VERSION 3.25)

foreach(variable BUNDLE URI PLUGIN_CLASS)
   if(NOT DEFINED ${variable})
      message(FATAL_ERROR "Lv2Description.cmake needs -D${variable}=...")
   endif()
endforeach()
# One of the plug-in classes of the LV2 core (lv2:SpatialPlugin, lv2:UtilityPlugin, ...), which hosts know.
if(NOT PLUGIN_CLASS MATCHES "^lv2:[A-Za-z]+Plugin$" OR PLUGIN_CLASS STREQUAL "lv2:Plugin")
   message(FATAL_ERROR "Lv2Description.cmake: PLUGIN_CLASS is ${PLUGIN_CLASS}, not a class such as lv2:SpatialPlugin")
endif()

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

# The text of an integer value, or a stop when the parameter's value is not one.
function(integer_value out_var chunk id what)
   if(NOT chunk MATCHES "\tlv2:${what} ([^ \t;\n]+)")
      message(FATAL_ERROR "Lv2Description.cmake: parameter ${id} has no lv2:${what}")
   endif()
   set(value "${CMAKE_MATCH_1}")
   if(NOT value MATCHES "^-?[0-9]+$")
      message(FATAL_ERROR "Lv2Description.cmake: parameter ${id} takes integers, but its lv2:${what} is ${value}")
   endif()
   set(${out_var} "${value}" PARENT_SCOPE)
endfunction()

# One parameter's statement (its text from "plug:<id>" to the blank line after it), made integer when it has scale
# points or is listed, with its scale points placed on its own values.
function(describe_parameter chunk_var id)
   set(chunk "${${chunk_var}}")
   string(FIND "${chunk}" "\tlv2:scalePoint " scale_points)
   list(FIND integer_parameters "${id}" listed)
   if(scale_points EQUAL -1 AND listed EQUAL -1)
      return()
   endif()
   string(REPLACE "\trdfs:range atom:Float ;" "\trdfs:range atom:Int ;" chunk "${chunk}")
   integer_value(minimum "${chunk}" ${id} minimum)
   integer_value(maximum "${chunk}" ${id} maximum)
   integer_value(default "${chunk}" ${id} default)
   if(NOT scale_points EQUAL -1)
      set(marker "\t\trdf:value ")
      string(LENGTH "${marker}" marker_length)
      set(placed "")
      set(rest "${chunk}")
      set(count 0)
      while(TRUE)
         string(FIND "${rest}" "${marker}" at)
         if(at EQUAL -1)
            break()
         endif()
         math(EXPR value_start "${at} + ${marker_length}")
         string(SUBSTRING "${rest}" 0 ${value_start} before)
         string(SUBSTRING "${rest}" ${value_start} -1 rest)
         string(FIND "${rest}" " ;" value_end)
         string(SUBSTRING "${rest}" ${value_end} -1 rest)
         math(EXPR value "${minimum} + ${count}")
         string(APPEND placed "${before}${value}")
         math(EXPR count "${count} + 1")
      endwhile()
      string(APPEND placed "${rest}")
      math(EXPR values "${maximum} - ${minimum} + 1")
      if(NOT count EQUAL values)
         message(FATAL_ERROR "Lv2Description.cmake: parameter ${id} has ${count} scale points for the ${values} "
                             "integers from ${minimum} to ${maximum}: their values are unknown")
      endif()
      set(chunk "${placed}")
   endif()
   set(${chunk_var} "${chunk}" PARENT_SCOPE)
endfunction()

string(REPLACE "," ";" integer_parameters "${INTEGER_PARAMETERS}")

set(dsp "${BUNDLE}/dsp.ttl")
file(READ "${dsp}" text)

# Statement by statement (the framework separates them by blank lines); the parameters' own are rewritten.
set(rewritten "")
set(rest "${text}")
set(found "")
while(NOT rest STREQUAL "")
   string(FIND "${rest}" "\n\n" cut)
   if(cut EQUAL -1)
      set(chunk "${rest}")
      set(rest "")
   else()
      math(EXPR next "${cut} + 2")
      string(SUBSTRING "${rest}" 0 ${next} chunk)
      string(SUBSTRING "${rest}" ${next} -1 rest)
   endif()
   if(chunk MATCHES "^plug:([A-Za-z0-9_]+)\n\ta lv2:Parameter ;\n")
      set(id "${CMAKE_MATCH_1}")
      list(APPEND found "${id}")
      describe_parameter(chunk ${id})
   endif()
   string(APPEND rewritten "${chunk}")
endwhile()
foreach(id IN LISTS integer_parameters)
   list(FIND found "${id}" present)
   if(present EQUAL -1)
      message(FATAL_ERROR "Lv2Description.cmake: the description has no parameter ${id}")
   endif()
endforeach()
set(text "${rewritten}")

string(REPLACE "\ta lv2:Plugin ;\n" "\ta ${PLUGIN_CLASS} , doap:Project ;\n" text "${text}")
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

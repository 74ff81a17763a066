// The three kinds of alarm text, each with its own entry point and rule files.
#pragma once

namespace hw {

enum class TAlarmart {
  Alarmtext,  // mail bodies and alarm files: replace.txt, tags.txt, festtexte.txt
  Pocsag,     // pager, serial and SDS texts: replace.txt, pocsag_tags.txt, pocsag_festtexte.txt
  MaueXml,    // XML alarm documents: the XML reader, festtexte.txt
};

}  // namespace hw

/*
 * Joins three pieces that start empty, so an unknown code only drops its own piece: (2, 1, 3)
 * gives "_2D_tri".
 */
#include "configname.h"

std::string configurationName(int nsd, int elemType, int elemDegree) {
  std::string nsdName;
  std::string elemTypeName;
  if (nsd == 2) {
    nsdName = "_2D";
    if (elemType == 0) elemTypeName = "_quad";
    if (elemType == 1) elemTypeName = "_tri";
  }
  std::string elemDegreeName;
  if (elemDegree == 1) elemDegreeName = "_lin";
  if (elemDegree == 2) elemDegreeName = "_quad";
  return nsdName + elemTypeName + elemDegreeName;
}

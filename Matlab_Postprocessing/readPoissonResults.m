function results = readPoissonResults(fileName)
%READPOISSONRESULTS Read a result data file written by the poisson solver.
%   RESULTS = READPOISSONRESULTS(FILENAME) reads the mesh, the nodal solution
%   and the gradients at the Gauss points from FILENAME, e.g.
%   'Dalo_2D_tri_quad/Results_2D_tri_quad_Mesh5.dat', and returns a struct:
%
%     file                 the file name as given
%     meshSize             mesh size h (the "h_min" line)
%     nOfNodes             number of nodes
%     nOfElements          number of elements
%     nOfNodesPerElement   3, 6 (triangles), 4 or 8 (quadrilaterals)
%     nOfGaussPoints       number of Gauss points over all elements
%     nOfGaussPerElement   Gauss points per element (0 for an empty mesh)
%     X                    nOfNodes x 2 node coordinates (x, y)
%     T                    nOfElements x nOfNodesPerElement connectivity,
%                          1-based node numbers (rows of X)
%     U                    nOfNodes x 1 nodal solution
%     Ux                   nOfGaussPoints x 2 gradient (du/dx, du/dy)
%     X_gaussPoints        nOfGaussPoints x 2 Gauss point coordinates;
%                          row r of Ux and X_gaussPoints is Gauss point
%                          mod(r-1, nOfGaussPerElement)+1 of element
%                          floor((r-1)/nOfGaussPerElement)+1
%
%   Keywords, counts and block sizes are checked; a truncated or foreign file
%   raises an error naming the file and the line. Blocks are parsed as whole
%   arrays (the solver writes every block in columns of one width), so a file
%   of a million nodes takes seconds.
%
%   See also PLOTPOISSONRESULTS.

reader = struct('file', fileName, 'text', readWholeFile(fileName), 'pos', 1, 'line', 1);

[reader, meshSize] = readHeader(reader, 'h_min', false, 'h_min <mesh size>');
[reader, nOfNodes] = readHeader(reader, 'NODES', true, 'NODES <count>');
[reader, X] = readBlock(reader, 'NODES', nOfNodes, 2, 13);

[reader, nodesPerElement] = readHeader(reader, 'NODES_PER_ELEMENT', true, ...
                                       'NODES_PER_ELEMENT <count>');
[reader, nOfElements] = readHeader(reader, 'ELEMENTS', true, 'ELEMENTS <count>');
[reader, T] = readBlock(reader, 'ELEMENTS', nOfElements, nodesPerElement, 0);

[reader, nOfValues] = readHeader(reader, 'NODAL_SOLUTION_U', true, ...
                                 'NODAL_SOLUTION_U <count>');
requireEqual(reader, 'NODAL_SOLUTION_U', nOfValues, 'NODES', nOfNodes);
[reader, U] = readBlock(reader, 'NODAL_SOLUTION_U', nOfValues, 1, 13);

[reader, nOfGaussPoints] = readHeader(reader, 'VELOCITY_VECTORS_AT_GAUSS_POINTS', true, ...
                                      'VELOCITY_VECTORS_AT_GAUSS_POINTS <count>');
[reader, Ux] = readBlock(reader, 'VELOCITY_VECTORS_AT_GAUSS_POINTS', nOfGaussPoints, 2, 13);

[reader, nOfPoints] = readHeader(reader, 'ALL_GAUSS_POINTS', true, 'ALL_GAUSS_POINTS <count>');
requireEqual(reader, 'ALL_GAUSS_POINTS', nOfPoints, ...
             'VELOCITY_VECTORS_AT_GAUSS_POINTS', nOfGaussPoints);
[reader, X_gaussPoints] = readBlock(reader, 'ALL_GAUSS_POINTS', nOfPoints, 2, 13);
requireEnd(reader);
checkConnectivity(fileName, T, nOfNodes);

results = struct('file', fileName, 'meshSize', meshSize, 'nOfNodes', nOfNodes, ...
                 'nOfElements', nOfElements, 'nOfNodesPerElement', nodesPerElement, ...
                 'nOfGaussPoints', nOfGaussPoints, ...
                 'nOfGaussPerElement', gaussPerElement(fileName, nOfGaussPoints, nOfElements), ...
                 'X', X, 'T', T, 'U', U, 'Ux', Ux, 'X_gaussPoints', X_gaussPoints);
end

% ---------------------------------------------------------------------------
function text = readWholeFile(fileName)
% The whole file as one row of characters.
fid = fopen(fileName, 'r');
if fid < 0
  error('readPoissonResults:open', 'readPoissonResults: cannot open "%s"', fileName);
end
text = fread(fid, [1, Inf], '*char');
fclose(fid);
end

function [reader, value] = readHeader(reader, keyword, isCount, expected)
% Reads the line "<keyword> <value>" and returns the value: a non-negative
% whole number when isCount, else a real number.
[reader, lineText] = nextLine(reader);
token = regexp(lineText, ['^' keyword ' (\S+) *$'], 'tokens', 'once');
value = NaN;
if ~isempty(token) && (~isCount || ~isempty(regexp(token{1}, '^\d+$', 'once')))
  value = str2double(token{1});
end
if isnan(value)
  formatError(reader, reader.line - 1, 'expected "%s", found "%s"', expected, ...
              shorten(lineText));
end
end

function [reader, lineText] = nextLine(reader)
% The text of the line at the read position, without its line end.
if reader.pos > numel(reader.text)
  formatError(reader, reader.line, 'unexpected end of file');
end
last = min(numel(reader.text), reader.pos + 199);
lineEnd = find(reader.text(reader.pos:last) == char(10), 1);
if isempty(lineEnd)
  lineEnd = last - reader.pos + 2;
end
lineText = reader.text(reader.pos:reader.pos + lineEnd - 2);
if ~isempty(lineText) && lineText(end) == char(13)
  lineText = lineText(1:end - 1);
end
reader.pos = reader.pos + lineEnd;
reader.line = reader.line + 1;
end

function [reader, values] = readBlock(reader, keyword, nOfRows, nOfColumns, decimals)
% Reads a block of nOfRows rows by nOfColumns numbers and the line end that
% separates it from the next keyword line.
values = zeros(nOfRows, nOfColumns);
if nOfRows == 0 || nOfColumns == 0
  reader = skipLineEnd(reader, keyword);
  return
end
[values, blockEnd] = parseAlignedBlock(reader, nOfRows, nOfColumns, decimals);
if isempty(values)
  [values, blockEnd] = parseFreeBlock(reader, keyword, nOfRows, nOfColumns);
end
reader.line = reader.line + nnz(reader.text(reader.pos:blockEnd - 1) == char(10));
reader.pos = blockEnd;
reader = skipLineEnd(reader, keyword);
end

function reader = skipLineEnd(reader, keyword)
% After a block: a line end before the next keyword, or the end of the file.
if reader.pos <= numel(reader.text) && reader.text(reader.pos) == char(10)
  reader.pos = reader.pos + 1;
  reader.line = reader.line + 1;
elseif reader.pos <= numel(reader.text) && ~strcmp(keyword, 'ALL_GAUSS_POINTS')
  formatError(reader, reader.line, 'the %s block has more numbers than its count', keyword);
end
end

function [values, blockEnd] = parseAlignedBlock(reader, nOfRows, nOfColumns, decimals)
% Fast path for blocks written in columns of one common width, numbers with
% a fixed count of decimals: the characters are reshaped into one column per
% number and converted digit position by digit position. Returns [] when the
% block does not have that shape.
values = [];
blockEnd = 0;
text = reader.text;
firstEnd = find(text(reader.pos:min(numel(text), reader.pos + 64 * nOfColumns)) == char(10), 1);
if isempty(firstEnd)
  firstEnd = numel(text) - reader.pos + 2;
end
width = firstEnd / nOfColumns - 1;
blockEnd = reader.pos + nOfRows * firstEnd - 1;
if width ~= fix(width) || width < decimals + 2 * (decimals > 0) || blockEnd > numel(text) + 1
  return
end
block = [text(reader.pos:blockEnd - 1), char(10)];
fields = reshape(block, width + 1, nOfRows * nOfColumns);
separators = reshape(fields(end, :), nOfColumns, nOfRows);
if any(any(separators(1:end - 1, :) ~= ' ')) || any(separators(end, :) ~= char(10))
  return
end
numbers = fieldsToNumbers(fields(1:width, :), decimals);
if ~isempty(numbers)
  values = reshape(numbers, nOfColumns, nOfRows).';
end
end

function numbers = fieldsToNumbers(fields, decimals)
% fields: one right-aligned number per column, [spaces][-]digits[.decimals].
% Taken in chunks of columns to bound the memory of the digit matrix.
nOfNumbers = size(fields, 2);
numbers = zeros(nOfNumbers, 1);
chunkSize = 2^20;
for first = 1:chunkSize:nOfNumbers
  chunk = first:min(nOfNumbers, first + chunkSize - 1);
  chunkNumbers = chunkToNumbers(fields(:, chunk), decimals);
  if isempty(chunkNumbers)
    numbers = [];
    return
  end
  numbers(chunk) = chunkNumbers;
end
end

function numbers = chunkToNumbers(fields, decimals)
% The digits of a number form a whole number n, exact in double (summed in
% any order) while below 2^52, and n / 10^decimals is then rounded once, as a
% decimal-to-double conversion would. Returns [] for any other text.
numbers = [];
width = size(fields, 1);
nOfIntegerRows = width - decimals - (decimals > 0);
integerPart = fields(1:nOfIntegerRows, :);
isDigit = integerPart >= '0' & integerPart <= '9';
isSpace = integerPart == ' ';
isMinus = integerPart == '-';
if ~all(isDigit(end, :)) || ~all(all(isDigit | isSpace | isMinus)) ...
    || any(any(~isSpace(1:end - 1, :) & ~isDigit(2:end, :)))
  return
end
fractionPart = fields(nOfIntegerRows + 2:end, :);
if decimals > 0 && (any(fields(nOfIntegerRows + 1, :) ~= '.') ...
                    || ~all(all(fractionPart >= '0' & fractionPart <= '9')))
  return
end
% The character codes (48 for "0") are summed with their weights and the
% codes' offset taken off the sum, to spare a pass over the whole matrix.
codes = double(fields);
integerDigits = (codes(1:nOfIntegerRows, :) - 48) .* isDigit;
whole = 10 .^ (nOfIntegerRows - 1:-1:0) * integerDigits * 10^decimals;
if decimals > 0
  fractionWeights = 10 .^ (decimals - 1:-1:0);
  whole = whole + [zeros(1, nOfIntegerRows + 1), fractionWeights] * codes ...
          - 48 * sum(fractionWeights);
end
if any(whole >= 2^52)
  return
end
numbers = whole.' / 10^decimals;
negative = any(isMinus, 1).';
numbers(negative) = -numbers(negative);
end

function [values, blockEnd] = parseFreeBlock(reader, keyword, nOfRows, nOfColumns)
% General path: numbers separated by any white space, up to the next
% keyword line or the end of the file.
text = reader.text;
next = regexp(text(reader.pos:end), '\n[A-Za-z]', 'once');
if isempty(next)
  blockEnd = numel(text) + 1;
else
  blockEnd = reader.pos + next - 1;
end
blockText = text(reader.pos:blockEnd - 1);
[numbers, count, ~, unread] = sscanf(blockText, '%f');
expected = nOfRows * nOfColumns;
rest = strtrim(blockText(unread:end));
if ~isempty(rest)
  line = reader.line + nnz(blockText(1:unread - 1) == char(10));
  formatError(reader, line, 'unexpected text "%s" in the %s block', ...
              shorten(strtok(rest, char([10 13]))), keyword);
elseif count ~= expected
  formatError(reader, reader.line, ['the %s block should hold %d rows of %d numbers ' ...
              '(%d numbers) but holds %d (truncated file?)'], ...
              keyword, nOfRows, nOfColumns, expected, count);
end
values = reshape(numbers, nOfColumns, nOfRows).';
end

function requireEqual(reader, keyword, count, otherKeyword, otherCount)
if count ~= otherCount
  formatError(reader, reader.line - 1, '%s has %d entries but %s has %d', ...
              keyword, count, otherKeyword, otherCount);
end
end

function requireEnd(reader)
if any(~isspace(reader.text(reader.pos:end)))
  formatError(reader, reader.line, 'unexpected text after the ALL_GAUSS_POINTS block');
end
end

function count = gaussPerElement(fileName, nOfGaussPoints, nOfElements)
count = 0;
if nOfElements > 0
  count = nOfGaussPoints / nOfElements;
end
if count ~= fix(count) || nOfElements == 0 && nOfGaussPoints > 0
  error('readPoissonResults:format', ...
        'readPoissonResults: %s: %d Gauss points do not divide among %d elements', ...
        fileName, nOfGaussPoints, nOfElements);
end
end

function checkConnectivity(fileName, T, nOfNodes)
bad = find(T(:) < 1 | T(:) > nOfNodes | T(:) ~= fix(T(:)), 1);
if ~isempty(bad)
  [row, column] = ind2sub(size(T), bad);
  error('readPoissonResults:format', ['readPoissonResults: %s: element %d, node %d is ' ...
        '%g, not a node number from 1 to %d'], fileName, row, column, T(bad), nOfNodes);
end
end

function formatError(reader, line, varargin)
error('readPoissonResults:format', 'readPoissonResults: %s, line %d: %s', ...
      reader.file, line, sprintf(varargin{:}));
end

function text = shorten(text)
if numel(text) > 60
  text = [text(1:57) '...'];
end
end

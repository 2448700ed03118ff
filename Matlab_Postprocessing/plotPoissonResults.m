function figures = plotPoissonResults(results, pngPrefix, maxArrows)
%PLOTPOISSONRESULTS Plot the solution and the gradient field of a poisson run.
%   FIGURES = PLOTPOISSONRESULTS(RESULTS) draws two figures from the struct
%   returned by READPOISSONRESULTS:
%     FIGURES(1)  the nodal solution u as colour over the mesh, with the
%                 element edges; quadratic elements are coloured over
%                 sub-triangles through all their nodes and outlined through
%                 their corner and mid-side nodes;
%     FIGURES(2)  the gradient (du/dx, du/dy) as arrows at the Gauss points.
%
%   PLOTPOISSONRESULTS(RESULTS, PNGPREFIX) also saves them as the PNG files
%   [PNGPREFIX '_solution.png'] and [PNGPREFIX '_gradient.png'] (pass '' to
%   save nothing). Without a display (Octave started with --no-window-system
%   or without X) the figures are drawn off screen.
%
%   PLOTPOISSONRESULTS(RESULTS, PNGPREFIX, MAXARROWS) draws the arrows of at
%   most about MAXARROWS Gauss points (default 400, Inf for all of them):
%   on finer meshes only elements spread evenly over the mesh show their
%   Gauss points, so that the arrows stay readable.
%
%   Example:
%     results = readPoissonResults('Dalo_2D_tri_quad/Results_2D_tri_quad_Mesh5.dat');
%     plotPoissonResults(results, 'Dalo_2D_tri_quad/Results_2D_tri_quad_Mesh5');
%
%   See also READPOISSONRESULTS.

if nargin < 2
  pngPrefix = '';
end
if nargin < 3
  maxArrows = 400;
end
[subTriangles, outline] = elementPieces(results.nOfNodesPerElement);
visible = 'on';
if isOctave() && ~have_window_system()
  visible = 'off';
end

figures(1) = solutionFigure(results, subTriangles, outline, visible);
figures(2) = gradientFigure(results, outline, maxArrows, visible);
if ~isempty(pngPrefix)
  savePng(figures(1), [pngPrefix '_solution.png']);
  savePng(figures(2), [pngPrefix '_gradient.png']);
end
end

% ---------------------------------------------------------------------------
function handle = solutionFigure(results, subTriangles, outline, visible)
% u as colour over the mesh, with the element edges and a colour bar.
handle = newFigure(visible, 'Solution u');
drawSolution(results, subTriangles, usesGnuplot(handle));
drawElementEdges(results, outline, [0.25 0.25 0.25]);
if max(results.U) > min(results.U)
  caxis([min(results.U), max(results.U)]);
end
colorbar();
decorate(results, sprintf('u: %d nodes, %d elements', results.nOfNodes, results.nOfElements));
if usesGnuplot(handle)
  % gnuplot's colour bar stretches the axes over the title and the x label
  set(gca(), 'Position', [0.12 0.16 0.62 0.72]);
end
end

function handle = gradientFigure(results, outline, maxArrows, visible)
% Gradient arrows at the Gauss points over the element edges in light grey.
handle = newFigure(visible, 'Gradient of u');
drawElementEdges(results, outline, [0.8 0.8 0.8]);
shown = drawGradient(results, maxArrows);
decorate(results, sprintf('grad u at %d of %d Gauss points', shown, results.nOfGaussPoints));
end

function [subTriangles, outline] = elementPieces(nodesPerElement)
% Local node numbers of the triangles that tile an element and of its
% boundary loop. Quadratic elements list their corners first, then the
% mid-side nodes: the first between corners 1 and 2, and so on round.
switch nodesPerElement
  case 3 % linear triangle
    subTriangles = [1 2 3];
    outline = [1 2 3];
  case 6 % quadratic triangle
    subTriangles = [1 4 6; 4 2 5; 6 5 3; 4 5 6];
    outline = [1 4 2 5 3 6];
  case 4 % linear quadrilateral
    subTriangles = [1 2 3; 1 3 4];
    outline = [1 2 3 4];
  case 8 % quadratic quadrilateral (no centre node)
    subTriangles = [1 5 8; 5 2 6; 6 3 7; 7 4 8; 5 6 7; 5 7 8];
    outline = [1 5 2 6 3 7 4 8];
  otherwise
    error('plotPoissonResults:element', ...
          'plotPoissonResults: no drawing for elements of %d nodes', nodesPerElement);
end
end

function handle = newFigure(visible, name)
% A figure of 6 x 4.5 inches on screen and in the saved PNG.
handle = figure('Visible', visible, 'Name', name, 'PaperUnits', 'inches', ...
                'PaperPosition', [0 0 6 4.5]);
end

function drawSolution(results, subTriangles, flatOnly)
% Colours the sub-triangles by u, interpolated between their corners, or
% with one colour each (their mean value) where the graphics toolkit cannot
% interpolate patch colours (gnuplot); there the edges take the face colour
% too, to close the hairline seams between neighbouring triangles.
triangles = reshape(results.T(:, subTriangles.').', 3, []).';
if flatOnly
  patch('Faces', triangles, 'Vertices', results.X, ...
        'FaceVertexCData', mean(results.U(triangles), 2), ...
        'FaceColor', 'flat', 'EdgeColor', 'flat');
else
  patch('Faces', triangles, 'Vertices', results.X, 'FaceVertexCData', results.U, ...
        'FaceColor', 'interp', 'EdgeColor', 'none');
end
end

function shown = drawGradient(results, maxArrows)
% Arrows at an even spread of Gauss points: the mesh is covered by at most
% maxArrows square cells and the first Gauss point in each cell is drawn.
% The longest arrow is 0.8 of a cell.
low = min(results.X, [], 1);
cellsPerSide = max(1, floor(sqrt(min(results.nOfGaussPoints, maxArrows))));
cellSize = max(max(results.X, [], 1) - low) / cellsPerSide;
rows = (1:results.nOfGaussPoints).';
if results.nOfGaussPoints > maxArrows
  cells = min(floor(bsxfun(@minus, results.X_gaussPoints, low) / cellSize), cellsPerSide - 1);
  [~, rows] = unique(cells(:, 2) * cellsPerSide + cells(:, 1), 'first');
end
arrows = results.Ux(rows, :);
longest = max(sqrt(sum(arrows .^ 2, 2)));
if longest > 0
  arrows = arrows * (0.8 * cellSize / longest);
end
hold('on');
quiver(results.X_gaussPoints(rows, 1), results.X_gaussPoints(rows, 2), ...
       arrows(:, 1), arrows(:, 2), 0, 'Color', [0 0.3 0.7]);
hold('off');
shown = numel(rows);
end

function drawElementEdges(results, outline, colour)
% The element boundaries, straight between corner and mid-side nodes.
patch('Faces', results.T(:, outline), 'Vertices', results.X, ...
      'FaceColor', 'none', 'EdgeColor', colour);
end

function decorate(results, titleText)
% Equal scales, the mesh with a small margin, labels and title.
low = min(results.X, [], 1);
high = max(results.X, [], 1);
margin = 0.02 * max(high - low);
axis('equal');
axis([low(1) - margin, high(1) + margin, low(2) - margin, high(2) + margin]);
xlabel('x');
ylabel('y');
title(titleText);
end

function savePng(figureHandle, fileName)
% Octave's gnuplot toolkit (the one that works without a display) writes PNG
% through gnuplot's own cairo terminal, which needs no Ghostscript: the
% warning about a missing Ghostscript is silenced for it. Other toolkits
% print PNG directly.
if usesGnuplot(figureHandle)
  previous = warning('off', 'print:nogs');
  print(figureHandle, '-dpngcairo', fileName);
  warning(previous);
else
  print(figureHandle, '-dpng', '-r80', fileName);
end
end

function answer = usesGnuplot(figureHandle)
answer = isOctave() && strcmp(get(figureHandle, '__graphics_toolkit__'), 'gnuplot');
end

function answer = isOctave()
answer = exist('OCTAVE_VERSION', 'builtin') ~= 0;
end

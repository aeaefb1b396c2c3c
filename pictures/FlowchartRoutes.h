#pragma once
struct FlowchartLayout;

// Sizes and places the boxes down the column, gives every arrow that leaves the column a lane
// (inner loops nearest the column) and sets the corner points and the labels.
void PlaceFlowchart(FlowchartLayout& layout);
